/*
 * Sends bytes through the link once or, while the box is ticked, hands them to a RepeatSend, which
 * does the timing. Attach must come first: before it, and after Detach, Send does nothing.
 * Unticking the box, Escape, hiding the window and Detach all end a run through Stop. The counts
 * come back through OnCounts to the status line.
 */
#include "terminal/repeatcontrol.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <QSpinBox>

#include "com485/com485.h"
#include "kinicomp/ininumber.h"
#include "kinicomp/resolveininame.h"
#include "platform/forms/inifile.h"
#include "terminal/portreader.h"
#include "terminal/statusline.h"

namespace {

// Enter takes the typed period and goes no further: left to travel up, it
// would press the window's default button and send.
class PeriodBox : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    QSpinBox::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) event->accept();
  }
};

}  // namespace

RepeatControl::RepeatControl(QWidget* parent) : QWidget(parent) {
  setObjectName("RepeatControl");
  Box = new QCheckBox("&Repeat", this);
  Box->setObjectName("CBRepeat");
  Period = new PeriodBox(this);
  Period->setObjectName("SpinRepeatMs");
  Period->setRange(1, kMaxPeriodMs);
  Period->setValue(kDefaultPeriodMs);
  Period->setSuffix(" ms");
  const QString tip =
      tr("While ticked, Send and Send Hex repeat their bytes every period "
         "until unticked (Alt+R) or Escape");
  Box->setToolTip(tip);
  Period->setToolTip(tip);
  // The period changes once it is entered, not at each digit typed.
  Period->setKeyboardTracking(false);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(Box);
  row->addWidget(Period);
  connect(Box, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) Stop();
  });
}

RepeatControl::~RepeatControl() = default;

void RepeatControl::Attach(TCom485& link, const PortReader& reader, StatusLine& status,
                           QWidget& window, const std::string& windowName) {
  link_ = &link;
  status_ = &status;
  iniSection_ = windowName + "-Repeat";
  // Keeps references to the link and to the reader's response timer, so both must live until
  // Detach.
  repeat_ = std::make_unique<RepeatSend>(link, reader.Response());
  repeat_->OnCounts = [this] { ShowCounts(); };

  TIniFile ini(ResolveIniName("", ".ini"));
  // Loaded before valueChanged is connected, so the period just read is not written back.
  Period->setValue(
      ReadPlainNumber(ini, iniSection_, "PeriodMs", 1, kMaxPeriodMs, kDefaultPeriodMs));
  connect(Period, &QSpinBox::valueChanged, this, [this](int ms) {
    TIniFile(ResolveIniName("", ".ini")).WriteString(iniSection_, "PeriodMs", std::to_string(ms));
  });

  // Escape is the window's own while no repeat runs.
  escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
  escape_->setEnabled(false);
  connect(escape_, &QShortcut::activated, this, [this] { Stop(); });
  window.installEventFilter(this);
}

void RepeatControl::Detach() {
  // Stop goes first because it also disables the Escape shortcut, which resetting repeat_ alone
  // would leave enabled.
  Stop();
  repeat_.reset();
  link_ = nullptr;
}

void RepeatControl::Send(const std::string& bytes) {
  if (!link_) return;
  if (!Box->isChecked()) {
    link_->Send(bytes);
    return;
  }
  // Enabled before Start, which makes the first send itself: a Stop during that send disables the
  // shortcut, and enabling it afterwards would undo that.
  escape_->setEnabled(true);
  repeat_->Start(bytes, std::chrono::milliseconds(Period->value()));
}

void RepeatControl::Stop() {
  // Both are null before Attach, when the box can already be unticked, and repeat_ is null again
  // after Detach.
  if (repeat_) repeat_->Stop();
  if (escape_) escape_->setEnabled(false);
}

void RepeatControl::BytesReceived() {
  if (repeat_) repeat_->BytesReceived();
}

bool RepeatControl::eventFilter(QObject* watched, QEvent* event) {
  // A window hidden by its close cannot be reached to stop it; being minimized is no stop.
  if (event->type() == QEvent::Hide && !event->spontaneous()) Stop();
  return QWidget::eventFilter(watched, event);
}

void RepeatControl::ShowCounts() {
  status_->SetCounter("repeat", repeat_->Counts().sends);
  status_->SetCounter("replies", repeat_->Counts().replies);
}
