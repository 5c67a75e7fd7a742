/*
 * Builds a terminal window and wires its parts together. Reads go from the link through Reader
 * into intake_, whose bytes both views show: TakeReceived starts that trip, and ViewsChanged then
 * trims the history and repaints. viewsRefresh_ paces this, while a quiet line or a port change
 * takes the reads at once. Resource makes the widgets first; FormCreate then makes the link and
 * what hangs on it, and FormDestroy clears the hooks and deletes Reader, Slave and Device ahead of
 * the link.
 */
#include "terminal/form1.h"

#include <QAction>
#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QSplitter>

#include "com485/com485.h"
#include "deviceui/devicecontrol.h"
#include "deviceui/slavedialog.h"
#include "kinicomp/resolveininame.h"
#include "platform/forms/controls.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/inifile.h"
#include "platform/forms/panel.h"
#include "savepos/savepos.h"
#include "terminal/capturecontrol.h"
#include "terminal/decodecontrol.h"
#include "terminal/focusdefault.h"
#include "terminal/followconnection.h"
#include "terminal/pacedaction.h"
#include "terminal/portreader.h"
#include "terminal/repeatcontrol.h"
#include "terminal/sendhistory.h"
#include "terminal/sendtext.h"
#include "terminal/statusline.h"
#include "views/devicecountsdialog.h"
#include "views/ownwindows.h"
#include "views/viewmenu.h"

namespace {

// No person reads faster than about 30 repaints a second.
constexpr auto kViewsInterval = std::chrono::milliseconds(33);

}  // namespace

TForm1::TForm1(TComponent* owner) : TForm(owner) {
  OnCreate = [this](QObject* sender) { FormCreate(sender); };
  OnDestroy = [this](QObject* sender) { FormDestroy(sender); };
  InitForm("Form1", [this] { Resource(); });
}

TForm1::~TForm1() {
  // Called from this destructor's body, while intake_ and the other members that FormDestroy uses
  // still exist.
  DestroyForm();
}

void TForm1::Resource() {
  SetCaption("Varvik");
  SetLeft(315);
  SetTop(161);
  SetWidth(469);
  SetHeight(379);
  QFont font("MS Sans Serif");
  // Sized in pixels like the fixed geometries below, so that captions and buttons keep their
  // proportion whatever the screen's density.
  font.setPixelSize(11);
  setFont(font);

  Panel2 = new TPanel(this);
  Panel2->SetName("Panel2");
  Panel2->SetAlign(alTop);
  Panel2->SetHeight(97);
  Panel2->SetBevelInner(bvLowered);
  Panel2->SetBevelWidth(2);
  Panel2->SetCaption(" ");

  EditSend = new TEdit(this, Panel2);
  EditSend->SetName("EditSend");
  EditSend->setGeometry(8, 8, 297, 21);
  EditSend->setText("Kissa");
  ButtonSend = AddButton("ButtonSend", "&Send", {312, 8, 81, 33}, &TForm1::ButtonSendClick);
  ButtonSend->setDefault(true);
  ButtonOptions =
      AddButton("ButtonOptions", "&Options", {400, 8, 57, 33}, &TForm1::ButtonOptionsClick);
  EditHex = new TEdit(this, Panel2);
  EditHex->SetName("EditHex");
  EditHex->setGeometry(8, 40, 297, 49);
  EditHex->setText("0d 0a");
  ButtonSendHex =
      AddButton("ButtonSendHex", "Send&Hex", {312, 56, 81, 33}, &TForm1::ButtonSendHexClick);
  ButtonClear = AddButton("ButtonClear", "&Clear", {400, 56, 57, 33}, &TForm1::ButtonClearClick);
  // Enter in the hex field sends its bytes, not the text line.
  MakeDefaultWhileFocused(*EditHex, *ButtonSendHex, *ButtonSend);
  SetTabOrder({EditSend, ButtonSend, ButtonClear, ButtonOptions, EditHex, ButtonSendHex});

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetAlign(alClient);
  Panel1->SetBevelInner(bvLowered);
  Panel1->SetCaption("Panel1");

  // The hex view over the splitter over the text view; dragging the splitter
  // changes the hex view's height.
  Splitter1 = new QSplitter(Qt::Vertical, Panel1);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setHandleWidth(8);
  Splitter1->setChildrenCollapsible(false);
  LabelHex = new ByteHexView(intake_.Bytes(), Splitter1);
  LabelHex->setObjectName("LabelHex");
  Read = new ByteTextView(intake_.Bytes(), Splitter1);
  Read->setObjectName("Read");
  QPalette palette = Read->viewport()->palette();
  palette.setColor(QPalette::Base, ColorToQColor(16777088));  // red 128, green 255, blue 255
  Read->viewport()->setPalette(palette);
  // Height the window gains or loses goes to the text view (stretch 1); the hex view (stretch 0)
  // keeps its own.
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({151, 1000});
  SetAlign(Splitter1, alClient);

  AddStatusRow();
  viewsRefresh_ = new PacedAction(
      kViewsInterval, [this] { TakeReceived(); }, this);

  SavePos = new TSavePos(this);
  SavePos->SetName("SavePos");
  SavePos->Ini()->SetAutoSave(true);
  SavePos->Ini()->SetIniSection("Pos");
  SavePos->SetNoPos(false);
  SavePos->SetNoSize(false);
}

// Below the views, not over them.
void TForm1::AddStatusRow() {
  StatusRow = new QWidget(this);
  StatusRow->setObjectName("StatusRow");
  Repeat = new RepeatControl(StatusRow);
  Status = new StatusLine(StatusRow);
  AppendCrc = new QCheckBox("+CRC", StatusRow);
  AppendCrc->setObjectName("AppendCrc");
  AppendCrc->setToolTip("Send Hex appends the Modbus CRC-16, low byte first");
  auto* row = new QHBoxLayout(StatusRow);
  row->setContentsMargins(0, 0, 2, 0);
  row->setSpacing(4);
  row->addWidget(Status, 1);
  row->addWidget(AppendCrc);
  row->addWidget(Repeat);
  // The hint is read once all three widgets are in the layout, because it is worked out from them.
  StatusRow->setFixedHeight(row->sizeHint().height());
  SetAlign(StatusRow, alBottom);
  // ButtonSendHex ends the list Resource gives and begins this one, which joins the two into one
  // order.
  SetTabOrder({ButtonSendHex, AppendCrc, Repeat->Box, Repeat->Period});
}

TButton* TForm1::AddButton(const char* name, const char* caption, QRect bounds,
                           void (TForm1::*handler)(QObject*)) {
  auto* button = new TButton(this, Panel2);
  button->SetName(name);
  button->setGeometry(bounds);
  button->setText(caption);
  button->OnClick = [this, handler](QObject* sender) { (this->*handler)(sender); };
  return button;
}

void TForm1::FormCreate(QObject*) {
  ViewOptions = new ViewMenu(Name(), intake_.Bytes(), {LabelHex, Read}, this);
  // Made before Device, Decode's window titles, Reader and the repeat, which all take the link by
  // reference.
  Link = new TCom485(this);
  ViewOptions->SetBaudRate(Link->Baud());
  const std::string ini = ResolveIniName("", ".ini");
  AttachSendHistory(*EditSend, ini, Name() + "-SendHistory");
  AttachSendHistory(*EditHex, ini, Name() + "-HexHistory");
  AttachAppendCrc(ini);
  intake_.SetBaudRate(Link->Baud());
  intake_.OldestWaitingRead = [this] { return Link->OldestWaitingRead(); };
  intake_.OnRate = [this](int baud) { ViewOptions->SetBaudRate(baud); };
  Decode = new DecodeControl(Name(), intake_, *Splitter1, *ViewOptions, *this);
  Device = new DeviceControl(Name(), *Link, this);
  intake_.OnWireBytes = [this](std::string_view bytes, std::chrono::steady_clock::time_point at) {
    Device->TakeRead(bytes, at);
  };
  Device->OnReplied = [this] { Status->Changed(); };
  // Every problem gets a line in one message; an empty list shows none.
  if (const auto problems = Device->Load(ini); !problems.empty()) {
    std::string text = "Settings that are not used:";
    for (const std::string& problem : problems)
      text += "\n" + problem;
    ShowMessage(text);
  }
  Slave = new SlaveDialog(Device->Responder(), ini, Name(), *this);
  Slave->OnChanged = [this] { Status->Changed(); };
  ViewOptions->AddAction(Slave->OpenAction());
  FollowPortInTitle(*Slave, "Modbus Slave Table", *Link);
  FollowPortInTitle(*Decode->Devices, "Modbus Devices", *Link);
  TimelineAction = new QAction(tr("T&imeline..."), this);
  TimelineAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
  TimelineAction->setShortcutContext(Qt::WindowShortcut);
  // The form itself holds the action too, so that its shortcut works anywhere in the window and
  // not just through the menu.
  addAction(TimelineAction);
  ViewOptions->AddAction(TimelineAction);
  Reader = new PortReader(*Link, this);
  Reader->OnWaiting = [this] { viewsRefresh_->Request(); };
  Reader->OnBytes = [this](const ReceivedPiece& piece) {
    // Read for each piece, so a change of the echo setting applies from the next read on.
    intake_.SetOwnEchoShown(ViewOptions->Settings().echo);
    intake_.Take(piece);
  };
  // A device answers as soon as a request's frame has ended: the reads
  // before the silence are taken now, not a repaint later.
  Reader->OnQuiet = [this] {
    TakeReceived();
    Device->LineQuiet();
  };
  // FormDestroy deletes the link but not Capture, so the port and device callbacks check Link and
  // answer 0 and an empty string once it is null.
  Capture = new CaptureControl(
      *this, intake_, [this] { return Name(); }, [this] { return Link ? Link->Port() : 0; });
  Capture->OnChanged = [this] { Status->Changed(); };
  Capture->Device = [this] { return Link ? Link->Device() : std::string(); };
  AddCaptureEntries(*Capture, *ViewOptions);
  // Set only now, because CurrentStatus uses Link, Reader and Capture without checking them;
  // FormDestroy clears it before they go.
  Status->Facts = [this] { return CurrentStatus(); };
  connect(Link, &TCom485::PortChanged, Status, [this] {
    // Reads made before keep their rate; the gap the menu shows follows the
    // new one, and the frame gap and timing checks follow whether the port
    // is across a network. They are taken on the next turn of the event
    // loop: a port can close inside a send, whose callers must not see
    // frames end under them.
    QMetaObject::invokeMethod(
        this,
        [this] {
          TakeReceived();
          // By the time this queued call runs, the port may have closed again or the link may be
          // gone; the menu and the decoding then keep their last settings.
          if (!Link || !Link->Opened()) return;
          ViewOptions->SetBaudRate(Link->Baud());
          ViewOptions->SetTimingExact(Link->TimingExact());
          Decode->SetTimingExact(Link->TimingExact());
        },
        Qt::QueuedConnection);
    Status->Changed();
  });
  connect(Link, &TCom485::SendEnded, Status, [this] {
    Status->Changed();
    const SendMark& sent = Link->LastSend();
    intake_.TakeOwnSend(sent.data, sent.begin, sent.end);
  });
  FollowConnection(*Link, *Status, *this);
  // Comes after Reader is made: the repeat counts replies by Reader's response timer.
  Repeat->Attach(*Link, *Reader, *Status, *this, Name());
  // Opened last, so that the connections and hooks above are in place for the first change of
  // state and the first bytes.
  Link->OpenPort();
}

void TForm1::FormDestroy(QObject*) {
  // What ends from here may show a message box, whose loop runs pending
  // refreshes: the status line asks nothing of the parts that are going.
  Status->Facts = nullptr;
  // Goes before Reader and Link, since the running repeat holds references to the link and to
  // Reader's response timer.
  Repeat->Detach();
  // These two hooks call into Link and Device, and intake_, a member of the form, outlives both.
  intake_.OldestWaitingRead = nullptr;
  intake_.OnWireBytes = nullptr;
  // std::exchange nulls the member before the destructor runs, so a TakeReceived called meanwhile
  // finds no Reader and skips the take.
  delete std::exchange(Reader, nullptr);
  // Nothing that reaches the link outlives it: the device sends through it
  // from its timers, and the slave window holds the device's responder.
  delete std::exchange(Slave, nullptr);
  delete std::exchange(Device, nullptr);
  delete std::exchange(Link, nullptr);
}

void TForm1::ButtonSendClick(QObject*) {
  // The text is encoded as the view settings say at this moment; a repeat keeps those bytes even
  // if the field or the encoding changes later.
  Repeat->Send(TextToSend(EditSend->text().toStdString(), ViewOptions->Settings().encoding));
  RememberSent(*EditSend);
}

void TForm1::AttachAppendCrc(const std::string& ini) {
  const std::string section = Name() + "-Send";
  TIniFile file(ini);
  // Anything but "1", a missing key included, leaves the box unticked. It is set before the
  // handler below is bound, so loading writes nothing back.
  AppendCrc->setChecked(file.ReadString(section, "AppendCrc", "0") == "1");
  // ini and section are captured by value, because the handler runs long after this call has
  // returned.
  BindEvent(AppendCrc, &QCheckBox::toggled, [this, ini, section] {
    TIniFile file(ini);
    file.WriteString(section, "AppendCrc", AppendCrc->isChecked() ? "1" : "0");
  });
}

void TForm1::ButtonSendHexClick(QObject*) {
  const std::string bytes = HexToSend(EditHex->text().toLatin1().toStdString());
  // The CRC is added once, before the repeat control gets the bytes, so each repeat sends the same
  // bytes and the same CRC, even if the box changes meanwhile.
  Repeat->Send(AppendCrc->isChecked() ? WithCrcToSend(bytes) : bytes);
  RememberSent(*EditHex);
}

void TForm1::ButtonClearClick(QObject*) {
  // Reads still waiting in the link are not taken here; they appear with the next take.
  intake_.Clear();
  Link->Sends().Clear();
  ViewsChanged();
  // ViewsChanged tells the status line only when the history limit drops bytes, so the clear has
  // to tell it itself.
  Status->Changed();
}

void TForm1::ButtonOptionsClick(QObject*) {
  Link->show();
  // Showing a window that is already open does not bring it forward; raise and activateWindow do.
  Link->raise();
  Link->activateWindow();
}

bool TForm1::ViewsPending() const {
  return viewsRefresh_->Pending();
}

// Keeps itself going while bytes come: after a take that found some, Reader stays silent, so the
// next run is requested here. A take that finds none ends the chain, and Reader's OnWaiting starts
// it again.
void TForm1::TakeReceived() {
  if (Reader && Reader->Take() > 0) {
    Status->Changed();
    Repeat->BytesReceived();
    viewsRefresh_->Request();  // while bytes keep coming, nothing else tells
  }
  ViewsChanged();
}

StatusFacts TForm1::CurrentStatus() const {
  StatusFacts facts;
  facts.port = Link->Port();
  facts.device = Link->Device();
  facts.baud = Link->Baud();
  facts.open = Link->Opened();
  facts.openError = Link->OpenError();
  // Asked only while the port is open; a closed port reports false.
  facts.rs485BySystem = Link->Opened() && Link->Rs485SetBySystem();
  facts.network = Link->NetworkNote();
  facts.received = Link->Traffic().bytesReceived;
  // The position of the oldest byte kept is also the count dropped before it: with bytes 0 to 99
  // gone, Begin is 100.
  facts.dropped = Received().Begin();
  facts.sent = Link->Traffic().bytesSent;
  facts.echoErrors = Link->Traffic().echoErrors;
  facts.response = Reader->Response().Last();
  facts.capture = Capture->FileText();
  facts.captureTrouble = Capture->TroubleText();
  facts.answering = Device ? Device->StatusText() : std::string();
  return facts;
}

// Trims to the history limit first, so that the views repaint what is left. Link, Decode and
// Capture are checked because a refresh can run while the form is being taken apart, when Link is
// already null.
void TForm1::ViewsChanged() {
  const size_t droppedBefore = Received().Begin();
  intake_.DropOldest(ViewOptions->Settings().HistoryBytes());
  if (Received().Begin() != droppedBefore) Status->Changed();
  // Sends go with the frames of their time, and within the same limit.
  const FrameIndex& frames = Received().Frames();
  // Once bytes were dropped, the oldest frame kept sets the time limit for sends. With Count 12
  // and First 10, frames 10 and 11 are left and frame 10's time is used; with both at 12 no frame
  // is left. Then, or when nothing was dropped, time_point::min() lies before every send, which
  // leaves the byte limit alone to decide.
  if (Link)
    Link->Sends().DropOldest(Received().Begin() > 0 && frames.Count() > frames.First()
                                 ? frames.At(frames.First()).monotonic
                                 : std::chrono::steady_clock::time_point::min(),
                             ViewOptions->Settings().HistoryBytes());
  LabelHex->BytesChanged();
  Read->BytesChanged();
  // TakeReceived has emptied the queue by now, so bytes that waited through a rate change went in
  // under the old rate and later ones go in under the new.
  if (Link) intake_.SetBaudRate(Link->Baud());
  if (Decode) Decode->Refresh();
  if (Capture) Capture->NoteLost();
}
