#include "terminal/decodecontrol.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSplitter>

#include "kinicomp/ininumber.h"
#include "kinicomp/resolveininame.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/inifile.h"
#include "views/devicecountsdialog.h"
#include "views/framedecodeview.h"
#include "views/viewmenu.h"

namespace {

constexpr const char* kModbusRtu = "ModbusRTU";
constexpr int kLongestReplyTimeoutMs = 3'600'000;

TIniFile ProgramIni() {
  return TIniFile(ResolveIniName("", ".ini"));
}

DecodedLine ModbusLine(const RtuMonitor& monitor, size_t frame, std::string_view bytes) {
  const RtuNote note = monitor.NoteOf(frame);
  DecodedLine line{RtuLineOf(bytes, note)};
  if (note.flags & (kRtuCrcBad | kRtuBadSize))
    line.kind = DecodedLine::Kind::Error;
  else if (note.flags & (kRtuException | kRtuNoReply | kRtuGapInside | kRtuTooClose))
    line.kind = DecodedLine::Kind::Exception;
  return line;
}

}  // namespace

DecodeSettings DecodeSettings::Load(TIniFile& ini, const std::string& section) {
  DecodeSettings settings;
  if (ini.ReadString(section, "Protocol", "None") == kModbusRtu)
    settings.protocol = DecodeProtocol::ModbusRtu;
  settings.replyTimeoutMs = ReadPlainNumber(ini, section, "ReplyTimeoutMs", 1,
                                            kLongestReplyTimeoutMs, settings.replyTimeoutMs);
  return settings;
}

void DecodeSettings::Store(TIniFile& ini, const std::string& section) const {
  ini.WriteString(section, "Protocol", protocol == DecodeProtocol::ModbusRtu ? kModbusRtu : "None");
  ini.WriteString(section, "ReplyTimeoutMs", std::to_string(replyTimeoutMs));
}

DecodeControl::DecodeControl(const std::string& windowName, const ReceivedBytes& bytes,
                             QSplitter& splitter, ViewMenu& menu, QWidget& window)
    : QObject(&window), section_(DecodeSettings::Section(windowName)), bytes_(bytes) {
  TIniFile ini = ProgramIni();
  settings_ = DecodeSettings::Load(ini, section_);

  View = new FrameDecodeView(
      bytes_,
      [this](size_t frame, std::string_view frameBytes) {
        return ModbusLine(monitor_, frame, frameBytes);
      },
      &splitter);
  View->setObjectName("DecodeView");
  splitter.addWidget(View);
  Devices = new DeviceCountsDialog(
      [this]() -> const auto& { return monitor_.Devices(); }, &window);

  auto* decodeMenu = new QMenu(tr("&Decode"), &window);
  auto* protocols = new QActionGroup(this);
  NoneAction = decodeMenu->addAction(tr("&None"));
  ModbusAction = decodeMenu->addAction(tr("&Modbus RTU"));
  for (QAction* action : {NoneAction, ModbusAction}) {
    action->setCheckable(true);
    protocols->addAction(action);
  }
  DecodeMenuAction = decodeMenu->menuAction();
  DevicesAction = new QAction(tr("Modbus &Devices..."), this);
  DevicesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
  DevicesAction->setShortcutContext(Qt::WindowShortcut);
  window.addAction(DevicesAction);
  menu.AddAction(DecodeMenuAction);
  menu.AddAction(DevicesAction);
  View->addAction(DevicesAction);

  BindEvent(protocols, &QActionGroup::triggered, [this] {
    DecodeSettings s = settings_;
    s.protocol = ModbusAction->isChecked() ? DecodeProtocol::ModbusRtu : DecodeProtocol::None;
    Change(s);
  });
  connect(DevicesAction, &QAction::triggered, this, [this] {
    Devices->show();
    Devices->raise();
    Devices->activateWindow();
  });
  deadline_.setSingleShot(true);
  deadline_.setTimerType(Qt::PreciseTimer);
  connect(&deadline_, &QTimer::timeout, this, [this] { DeadlineReached(); });
  Apply();
  if (On()) Restart();
}

DecodeControl::~DecodeControl() = default;

void DecodeControl::Change(const DecodeSettings& settings) {
  const bool wasOn = On();
  settings_ = settings;
  Apply();
  if (On() && !wasOn) Restart();
  TIniFile ini = ProgramIni();
  settings_.Store(ini, section_);
}

void DecodeControl::Apply() {
  NoneAction->setChecked(!On());
  ModbusAction->setChecked(On());
  DevicesAction->setEnabled(On());
  monitor_.SetReplyTimeout(std::chrono::milliseconds(settings_.replyTimeoutMs));
  View->setVisible(On());
  if (!On()) {
    deadline_.stop();
    Devices->hide();
  }
}

// Decoding from the frames held now on.
void DecodeControl::Restart() {
  monitor_.Clear();
  feed_.Clear();
  feed_.CatchUp(bytes_);
  Refresh();
  ArmDeadline();
}

void DecodeControl::TakeRead(size_t size, const Arrival& arrival) {
  if (!On()) return;
  feed_.TakeRead(bytes_, size, arrival);
  ArmDeadline();
}

void DecodeControl::TakeOwnSend(std::string_view bytes, RtuClock::time_point begin,
                                RtuClock::time_point end) {
  if (!On()) return;
  // A window that answers as the device replies before the request's frame
  // was given over: it goes first, so that the reply finds its request.
  const auto waiting = OldestWaitingRead ? OldestWaitingRead() : std::nullopt;
  if (!waiting || *waiting > begin) feed_.EndBefore(bytes_, begin);
  monitor_.TakeOwnSend(bytes, begin, end);
  ArmDeadline();
}

void DecodeControl::Cleared() {
  if (!On()) return;
  monitor_.Clear();
  feed_.Clear();
  deadline_.stop();
  Refresh();
}

void DecodeControl::SetBaudRate(int baud) {
  monitor_.SetBaudRate(baud);
}

void DecodeControl::Refresh() {
  if (!On()) return;
  feed_.ForgetDropped(bytes_);
  View->FramesChanged();
  ArmDeadline();
}

// The timer runs only while a frame waits to end or a request for its reply.
void DecodeControl::ArmDeadline() {
  std::optional<RtuClock::time_point> next = feed_.NextDeadline(bytes_);
  if (const auto request = monitor_.NextDeadline(); request && (!next || *request < *next))
    next = request;
  if (!next) {
    deadline_.stop();
    return;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - RtuClock::now());
  deadline_.start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

void DecodeControl::DeadlineReached() {
  // Reads that wait for the window would otherwise be left out of the frame
  // that ends, or of the reply that is due: what is due is judged up to the
  // oldest of them, the rest at the Refresh after they were taken.
  const auto waiting = OldestWaitingRead ? OldestWaitingRead() : std::nullopt;
  const auto now = waiting ? std::min(*waiting, RtuClock::now()) : RtuClock::now();
  feed_.Advance(bytes_, now);
  monitor_.Advance(now);
  if (waiting) {
    View->FramesChanged();
    return;
  }
  Refresh();
}
