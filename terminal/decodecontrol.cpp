/*
 * Ties a window's protocol choice to its intake, the decode pane and the device counts. A choice
 * from the menu goes through Change, which applies it to the intake and widgets and then stores it
 * in the INI file. Frames are decoded by the intake's monitor; the pane asks that monitor for its
 * notes when it needs lines, and is told of new frames through OnDecoded and Refresh. The
 * constructor loads the settings, builds the widgets and ends with Apply, so a stored choice is in
 * force from the start.
 */
#include "terminal/decodecontrol.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>

#include "intake/intake.h"
#include "kinicomp/ininumber.h"
#include "kinicomp/resolveininame.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/inifile.h"
#include "views/devicecountsdialog.h"
#include "views/framedecodeview.h"
#include "views/ownwindows.h"
#include "views/viewmenu.h"

namespace {

// Load and Store share this spelling, so what is written is recognised when read back.
constexpr const char* kModbusRtu = "ModbusRTU";
// One hour, the upper limit Load accepts for ReplyTimeoutMs; the lower is 1.
constexpr int kLongestReplyTimeoutMs = 3'600'000;
constexpr const char* kTimingNote =
    "Network port: times are when the server's packets arrived, not the line's; "
    "gap inside frame and too close are not judged.";
constexpr const char* kTimingNoteDetail =
    "The server gathers the bytes it receives into packets and sends each once the line has "
    "been quiet for a while or its buffer is full, so the silences inside and between frames "
    "are not seen here. Response times are from arrival to arrival.";

TIniFile ProgramIni() {
  return TIniFile(ResolveIniName("", ".ini"));
}

// Damage outranks the rest: a frame with both kRtuCrcBad and kRtuTooClose becomes an Error, not an
// Exception. With none of these flags the line keeps its default kind.
DecodedLine ModbusLine(const RtuNote& note, std::string_view bytes) {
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
  // Only the exact value turns decoding on; any other text leaves the protocol at None.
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

// The window owns this object and the splitter the pane, while the intake is only referenced and
// must outlive it.
DecodeControl::DecodeControl(const std::string& windowName, Intake& intake, QSplitter& splitter,
                             ViewMenu& menu, QWidget& window)
    : QObject(&window), section_(DecodeSettings::Section(windowName)), intake_(intake) {
  TIniFile ini = ProgramIni();
  settings_ = DecodeSettings::Load(ini, section_);

  Pane = new QWidget(&splitter);
  Pane->setObjectName("DecodePane");
  TimingNote = new QLabel(tr(kTimingNote), Pane);
  TimingNote->setObjectName("DecodeTimingNote");
  TimingNote->setToolTip(tr(kTimingNoteDetail));
  TimingNote->setWordWrap(true);
  TimingNote->setContentsMargins(4, 2, 4, 2);
  // Hidden until SetTimingExact(false) reports a port whose times are not the line's.
  TimingNote->hide();
  View = new FrameDecodeView(
      intake_.Bytes(),
      [this](size_t frame, std::string_view frameBytes) {
        return ModbusLine(Monitor().NoteOf(frame), frameBytes);
      },
      [this](size_t begin, size_t end) -> FrameDecodeView::Decoder {
        // This decoder works on its own copy of the notes for frames begin to end, so it does not
        // go back to the monitor. The copy is indexed from begin: with begin 100, frame 103 reads
        // note 3. It must not be asked for frames outside that range.
        auto notes = std::make_shared<const std::vector<RtuNote>>(Monitor().NotesOf(begin, end));
        return [notes, begin](size_t frame, std::string_view frameBytes) {
          return ModbusLine((*notes)[frame - begin], frameBytes);
        };
      },
      Pane);
  View->setObjectName("DecodeView");
  auto* column = new QVBoxLayout(Pane);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(TimingNote);
  column->addWidget(View, 1);
  splitter.addWidget(Pane);
  // The explicit reference return type hands over the monitor's own counts, so each call sees the
  // current ones without a copy.
  Devices = new DeviceCountsDialog(
      [this]() -> const auto& { return Monitor().Devices(); }, &window);

  auto* decodeMenu = new QMenu(tr("&Decode"), &window);
  auto* protocols = new QActionGroup(this);
  NoneAction = decodeMenu->addAction(tr("&None"));
  ModbusAction = decodeMenu->addAction(tr("&Modbus RTU"));
  for (QAction* action : {NoneAction, ModbusAction}) {
    action->setCheckable(true);
    protocols->addAction(action);
  }
  DecodeMenuAction = decodeMenu->menuAction();
  DevicesAction = new QAction(tr("Modbus De&vices..."), this);
  DevicesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
  DevicesAction->setShortcutContext(Qt::WindowShortcut);
  // A shortcut works only for an action that belongs to a widget, so the window gets it as well as
  // the menu.
  window.addAction(DevicesAction);
  menu.AddAction(DecodeMenuAction);
  menu.AddAction(DevicesAction);
  View->addAction(DevicesAction);

  // Starts from a copy of the current settings, so switching the protocol keeps the reply timeout.
  BindEvent(protocols, &QActionGroup::triggered, [this] {
    DecodeSettings s = settings_;
    s.protocol = ModbusAction->isChecked() ? DecodeProtocol::ModbusRtu : DecodeProtocol::None;
    Change(s);
  });
  connect(DevicesAction, &QAction::triggered, this,
          [this, &window] { ShowBeside(*Devices, window); });
  intake_.OnDecoded = [this] { View->FramesChanged(); };
  // Comes last because it uses the pane, the view, the dialog and the actions made above.
  Apply();
}

DecodeControl::~DecodeControl() {
  // The callback captures this object, and the intake may still decode after it is gone.
  intake_.OnDecoded = nullptr;
}

const RtuMonitor& DecodeControl::Monitor() const {
  return intake_.Monitor();
}

// Applies before storing: if the INI file cannot be written, Store throws, but the choice is
// already in effect for this session.
void DecodeControl::Change(const DecodeSettings& settings) {
  settings_ = settings;
  Apply();
  TIniFile ini = ProgramIni();
  settings_.Store(ini, section_);
}

// Brings everything in line with settings_. Setting the checks does not emit triggered, so it
// cannot lead back into Change. The timeout is set before decoding is switched on, so decoding
// starts with the right value.
void DecodeControl::Apply() {
  NoneAction->setChecked(!On());
  ModbusAction->setChecked(On());
  DevicesAction->setEnabled(On());
  intake_.SetReplyTimeout(std::chrono::milliseconds(settings_.replyTimeoutMs));
  intake_.SetDecoding(On());
  Pane->setVisible(On());
  if (!On()) Devices->hide();
  Refresh();
}

// The note sits inside the pane, so it is seen only while decoding is on as well.
void DecodeControl::SetTimingExact(bool exact) {
  intake_.SetTimingExact(exact);
  TimingNote->setVisible(!exact);
}

void DecodeControl::Refresh() {
  if (!On()) return;
  // The intake goes first, so the view then draws frames and notes that are up to date.
  intake_.Refresh();
  View->FramesChanged();
}
