/*
 * Builds the timeline window and connects its buttons, lane boxes and status line to the timeline
 * view and the histograms, which both draw from one shared model. A timer that runs between show
 * and hide drives Refresh, which updates the model before either view repaints. The view reports
 * back through callbacks: a changed view sets the Follow button and the status line, and a clicked
 * frame goes to its lane's source. Settings are read once at construction and written back on hide
 * and on destruction, if they differ.
 */
#include "timeline/timelinewindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/forms/dialogs.h"
#include "platform/forms/inifile.h"
#include "timeline/histogramview.h"
#include "timeline/timelineview.h"

namespace {

// The events Copy gives at most.
constexpr std::size_t kCopiedEvents = 10'000;

}  // namespace

// The order matters: the settings come first because later steps read them, and controls_ with its
// layout must exist before AddButton, which puts each button there.
TimelineWindow::TimelineWindow(std::string iniPath, QWidget* parent)
    : QWidget(parent, Qt::Window), iniPath_(std::move(iniPath)) {
  setObjectName("Timeline");
  setWindowTitle("Timeline");
  setAccessibleName("Timeline");
  TIniFile ini(iniPath_);
  settings_ = TimelineSettings::Load(ini);

  controls_ = new QWidget(this);
  auto* controls = new QHBoxLayout(controls_);
  controls->setContentsMargins(4, 4, 4, 0);
  // The stretch goes in before any button, so buttons appended later stand at the right, while
  // AddLane inserts its boxes to the left of it.
  controls->addStretch(1);
  View = new TimelineView(model_, this);
  View->setObjectName("TimelineView");
  ZoomInButton = AddButton("Zoom &In", "Zoom in (+, the wheel)", [this] {
    // Zooms around the middle of the plot, not of the widget: at a width of 872 that is 72 + 800 /
    // 2 = 472.
    View->ZoomBy(2, TimelineView::kLabelWidth + (View->width() - TimelineView::kLabelWidth) / 2.0);
  });
  ZoomOutButton = AddButton("Zoom &Out", "Zoom out (-, the wheel)", [this] {
    View->ZoomBy(0.5,
                 TimelineView::kLabelWidth + (View->width() - TimelineView::kLabelWidth) / 2.0);
  });
  AllButton = AddButton("&All", "Show everything held (Home)", [this] { View->ShowAll(); });
  // The clicked signal comes after the button has toggled, so isChecked() is already the new
  // state. setChecked() does not emit clicked, so OnViewChanged can set the button without calling
  // SetFollows again.
  FollowButton = AddButton("&Follow", "Follow the newest (End)",
                           [this] { View->SetFollows(FollowButton->isChecked()); });
  FollowButton->setCheckable(true);
  CopyButton = AddButton("&Copy", "Copy the events in sight and the histograms as text",
                         [this] { QApplication::clipboard()->setText(Text()); });
  SaveTimelineButton = AddButton("Save &Timeline...", "Save the timeline as a PNG picture",
                                 [this] { SavePicture(true); });
  SaveHistogramButton = AddButton("Save &Histograms...", "Save the histograms as a PNG picture",
                                  [this] { SavePicture(false); });
  ClearButton = AddButton("C&lear Histograms", "Count response times from now on", [this] {
    model_.ClearHistograms();
    Histograms->Refresh();
  });

  Histograms = new HistogramView(model_, this);
  Histograms->setObjectName("Histograms");
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(Histograms);
  scroll->setWidgetResizable(true);
  scroll->setAccessibleName("Response time histograms");
  Split = new QSplitter(Qt::Vertical, this);
  Split->addWidget(View);
  Split->addWidget(scroll);
  Split->setStretchFactor(0, 3);
  Split->setStretchFactor(1, 1);
  Status = new QLabel(this);
  Status->setObjectName("TimelineStatus");
  Status->setAccessibleName("Timeline status");
  Status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Status->setMinimumHeight(fontMetrics().lineSpacing() * 2);
  Status->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 4);
  layout->addWidget(controls_);
  layout->addWidget(Split, 1);
  layout->addWidget(Status);

  CopyAction = new QAction("&Copy", this);
  CopyAction->setShortcut(QKeySequence::Copy);
  connect(CopyAction, &QAction::triggered, this,
          [this] { QApplication::clipboard()->setText(Text()); });
  addAction(CopyAction);

  // Restored before OnViewChanged is assigned, so the handler does not run on a half-built window;
  // the button is therefore set by hand here.
  View->SetNsPerPixel(double(settings_.nsPerPixel));
  View->SetFollows(settings_.follow);
  FollowButton->setChecked(settings_.follow);
  // Passing hover_ again keeps the hover text while the cursor text above it is renewed.
  View->OnViewChanged = [this] {
    FollowButton->setChecked(View->Follows());
    ShowStatus(hover_);
  };
  View->OnHover = [this](const QString& text) { ShowStatus(text); };
  View->OnFrameClicked = [this](std::size_t lane, std::size_t frame) {
    const LaneModel& model = model_.Lane(lane);
    const Frame f = model.FrameAt(frame);
    // A source may come without a select callback; the click then only changes the status line.
    if (model.Source().select) model.Source().select(frame, f.offset, f.size);
    ShowStatus(QString::fromStdString(model.DescribeFrame(frame)));
  };
  resize(900, 520);
  if (settings_.geometry) setGeometry(*settings_.geometry);
  refresh_ = new QTimer(this);
  refresh_->setInterval(kRefreshMs);
  connect(refresh_, &QTimer::timeout, this, [this] { Refresh(); });
  ShowStatus({});
}

// An exception must not leave a destructor, so a failed store is dropped here. The child widgets
// still exist at this point, as QWidget's destructor deletes them later, so the view can still be
// asked for its state.
TimelineWindow::~TimelineWindow() {
  try {
    StoreSettings();
  } catch (const std::exception&) {
    // The program is ending: nobody is left to tell.
  }
}

QPushButton* TimelineWindow::AddButton(const QString& text, const QString& tip,
                                       std::function<void()> clicked) {
  auto* button = new QPushButton(text, controls_);
  button->setToolTip(tip);
  button->setAccessibleDescription(tip);
  // Focus by Tab only: a mouse click on a button leaves the keyboard with the view, whose keys
  // zoom and pan.
  button->setFocusPolicy(Qt::TabFocus);
  connect(button, &QPushButton::clicked, this, [clicked = std::move(clicked)] { clicked(); });
  controls_->layout()->addWidget(button);
  return button;
}

// Name and title are taken before source is moved away. The lane number also serves as the box's
// place in the row and in LaneBoxes, so lanes must be added through here and not directly to the
// model. The name is the key under which a hidden lane is remembered.
std::size_t TimelineWindow::AddLane(LaneSource source) {
  const std::string name = source.name;
  const QString title = QString::fromStdString(source.Title());
  const std::size_t lane = model_.AddLane(std::move(source));
  auto* box = new QCheckBox(title, controls_);
  box->setObjectName(QString::fromStdString("Lane" + name));
  box->setToolTip("Show this port's lane");
  box->setChecked(!settings_.hiddenLanes.contains(name));
  // Called directly because the toggled signal is connected only afterwards.
  View->SetLaneShown(lane, box->isChecked());
  connect(box, &QCheckBox::toggled, this,
          [this, lane](bool shown) { View->SetLaneShown(lane, shown); });
  static_cast<QHBoxLayout*>(controls_->layout())->insertWidget(int(lane), box);
  LaneBoxes.push_back(box);
  return lane;
}

void TimelineWindow::Open() {
  show();
  raise();
  activateWindow();
  View->setFocus();
}

void TimelineWindow::Refresh() {
  model_.Update();
  // Titles are asked for again each time, so a source whose Title() changes gets its box
  // relabelled.
  for (std::size_t lane = 0; lane < LaneBoxes.size(); ++lane)
    LaneBoxes[lane]->setText(QString::fromStdString(model_.Lane(lane).Source().Title()));
  View->Refresh();
  Histograms->Refresh();
}

void TimelineWindow::ShowByte(std::size_t lane, std::size_t offset) {
  if (lane >= model_.LaneCount()) return;
  // An offset that lies in no frame leaves the selection as it was.
  if (const auto frame = model_.Lane(lane).FrameOfByte(offset)) ShowFrame(lane, *frame);
}

void TimelineWindow::ShowFrame(std::size_t lane, std::size_t frame) {
  // Stops a selection that comes back for the frame already marked, for example after a click in
  // the view, from updating the model and centring again.
  if (View->SelectedFrame() == std::pair(lane, frame)) return;
  // The timer rests while the window is hidden, so the model may lag behind the frame asked for.
  model_.Update();
  View->ShowFrame(lane, frame, isVisible());
}

// The first line tells the cursors, or a hint when there are none; the second tells the hover text
// with its line breaks folded, so "a\nb" shows as "a; b". This fits the two lines the label
// reserves.
void TimelineWindow::ShowStatus(const QString& hover) {
  hover_ = hover;
  QString text = View->CursorText();
  if (text.isEmpty()) text = "Click: cursor A and select a frame; shift-click: cursor B";
  Status->setText(text + (hover.isEmpty() ? QString() : "\n" + QString(hover).replace('\n', "; ")));
}

QString TimelineWindow::Text() const {
  QString text;
  // From the plot's left edge, past the lane labels, to the widget's right edge. Event times are
  // told relative to the view's origin.
  const TimeNs from = View->TimeAt(TimelineView::kLabelWidth), to = View->TimeAt(View->width());
  for (const TimelineEvent& event : model_.Events(from, to, kCopiedEvents))
    text += QString::fromStdString(model_.EventText(event, View->Origin())) + "\n";
  return text + Histograms->Text();
}

bool TimelineWindow::SaveTimelinePicture(const QString& file) const {
  return View->grab().save(file, "PNG");
}

bool TimelineWindow::SaveHistogramPicture(const QString& file) const {
  return Histograms->grab().save(file, "PNG");
}

void TimelineWindow::SavePicture(bool timeline) {
  const QString title = timeline ? "Save the timeline" : "Save the histograms";
  const QString file =
      ChooseFile ? ChooseFile(title)
                 : QFileDialog::getSaveFileName(this, title, QString(), "PNG pictures (*.png)");
  // An empty name means the choice was cancelled, which is no error.
  if (file.isEmpty()) return;
  if (!(timeline ? SaveTimelinePicture(file) : SaveHistogramPicture(file)))
    ShowMessage("Unable to write to " + file.toStdString());
}

TimelineSettings TimelineWindow::CurrentSettings() const {
  TimelineSettings settings;
  settings.geometry = geometry();
  // Kept as a whole number: 1234567.6 ns a pixel is stored as 1234568.
  settings.nsPerPixel = std::llround(View->NsPerPixel());
  settings.follow = View->Follows();
  for (std::size_t lane = 0; lane < model_.LaneCount(); ++lane)
    if (!View->LaneShown(lane)) settings.hiddenLanes.insert(model_.Lane(lane).Source().name);
  return settings;
}

// Leaves the file alone when nothing changed. settings_ is replaced only after Store returns, so
// if it throws, the next call still sees a difference and tries again.
void TimelineWindow::StoreSettings() {
  const TimelineSettings settings = CurrentSettings();
  if (settings == settings_) return;
  TIniFile ini(iniPath_);
  settings.Store(ini);
  settings_ = settings;
}

void TimelineWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Reads the lanes at once, so the window does not show old content until the first timer tick.
  Refresh();
  refresh_->start();
}

void TimelineWindow::hideEvent(QHideEvent* event) {
  refresh_->stop();
  StoreSettings();
  QWidget::hideEvent(event);
}
