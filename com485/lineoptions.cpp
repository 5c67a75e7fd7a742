// What the link does to the line beyond the transmit sequence: the modem
// lines set by hand and the driver's own RS-485 mode, both applied after
// every open.

#include "KParam/kcheckbox.h"
#include "KParam/tkparam.h"
#include "com485/com485.h"
#include "com485/linkplatform.h"
#include "kinicomp/resolveininame.h"
#include "platform/forms/checkbox.h"
#include "platform/forms/controls.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/inifile.h"

namespace {

const char* LineKey(ModemLine line) {
  return line == ModemLine::Dtr ? "LineDTR" : "LineRTS";
}

std::string IniName() {
  return ResolveIniName("", ".ini");
}

}  // namespace

// Applies the stored line options between the open and the notification, so that an
// OnConnectionChange handler finds the modem lines and the RS-485 mode already settled. When a
// lost device was being waited for, the handler is called even if this open failed.
bool TCom485::OpenPort() {
  const bool waited = ForgetLostDevice();
  const bool opened = OpenPortNow();
  if (Opened()) ApplyLineOptions();
  if (waited && OnConnectionChange) OnConnectionChange(this);
  return opened;
}

std::string TCom485::SettingsSection() const {
  return Name() + "-Params";
}

void TCom485::ApplyLineOptions() {
  // The open has lowered both lines.
  lineHigh_[0] = lineHigh_[1] = false;
  linesUnsupported_ = false;
  // Has to precede the loop below: it decides kernelRs485_, and while the driver switches RTS a
  // stored "1" for LineRTS is skipped.
  ApplyKernelRs485();
  // Only a line wished high is touched: the default leaves the open's state.
  for (ModemLine line : {ModemLine::Dtr, ModemLine::Rts})
    if (TIniFile(IniName()).ReadString(SettingsSection(), LineKey(line), "0") == "1" &&
        !(line == ModemLine::Rts && kernelRs485_))
      DriveLine(line, true);
  ShowLines();
  // Comes last so that a network note replaces whatever ApplyKernelRs485 wrote into the same
  // label.
  if (const std::string note = NetworkDialogNote(); !note.empty()) {
    LabelKernel->setText(QString::fromStdString(note));
    LabelKernel->setToolTip(
        "The network hides the line's timing: DTR/RTS around a send go as SET-CONTROL "
        "commands and Wait TX Empty waits an estimate of the line time.");
  }
}

// The wish is stored first, whether or not it can be carried out now. With the port closed, or
// with RTS in the driver's hands, no line is driven, and ApplyLineOptions reads the key again at a
// later open.
SerialStatus TCom485::SetLineByHand(ModemLine line, bool high) {
  TIniFile(IniName()).WriteString(SettingsSection(), LineKey(line), high ? "1" : "0");
  SerialStatus status;
  if (line == ModemLine::Rts && kernelRs485_)
    status = {SerialError::Unsupported, 0, "RTS is switched by the driver's RS-485 mode"};
  else if (Opened())
    status = DriveLine(line, high);
  // Redraws from lineHigh_, so a box whose click did not reach the line springs back.
  ShowLines();
  return status;
}

// lineHigh_ changes only on success and so keeps the last level the device accepted. The enum
// value is the index: ShowLines reads element 0 as DTR and 1 as RTS.
SerialStatus TCom485::DriveLine(ModemLine line, bool high) {
  const SerialStatus status = FComHandle->SetModemLine(line, high);
  if (status) lineHigh_[int(line)] = high;
  linesUnsupported_ = status.error == SerialError::Unsupported;
  return status;
}

// Used for a step of the send sequence: unlike SetLineByHand it stores nothing, so the user's wish
// in the ini file survives the switching.
void TCom485::SendStepLine(ModemLine line, bool high) {
  if (line == ModemLine::Rts && kernelRs485_) return;
  if (DriveLine(line, high)) ShowLines();
}

void TCom485::ShowLines() {
  if (CBLineDTR == nullptr) return;
  // Shown as the link last set them; setCheckState does not count as a click.
  CBLineDTR->setCheckState(lineHigh_[0] ? Qt::Checked : Qt::Unchecked);
  CBLineRTS->setCheckState(lineHigh_[1] ? Qt::Checked : Qt::Unchecked);
  CBLineRTS->setEnabled(!kernelRs485_);
  const bool remote = Opened() && FComHandle->Abilities().remote;
  LabelLines->setText(!linesUnsupported_ ? ""
                      : remote           ? "not applied by the server"
                                         : "not supported by this device");
}

// Settles who switches RTS. If the box is on and the driver accepts the mode, kernelRs485_ turns
// off both the RTS send steps and the manual toggle; in the other cases the flag stays false and
// the link drives RTS itself.
void TCom485::ApplyKernelRs485() {
  const std::string device = CurrentLinkPlatform().DevicePath(Port());
  kernelRs485_ = false;
  rs485BySystem_ = false;
  if (!IsOn(CBKernelRS485)) {
    // Off: the driver's mode is left alone, unless this link switched it on.
    if (rs485SetDevice_ == device) FComHandle->SetRs485Mode(Rs485Mode{});
    // Forgotten once handled, so that a later open with the box still off does not cancel a mode
    // somebody else has set on the device since.
    rs485SetDevice_.clear();
    ShowRs485SetBySystem();
    return;
  }
  Rs485Mode mode;
  mode.enabled = true;
  mode.rtsOnSend = IsOn(CBRtsOnSend);
  mode.rtsAfterSend = IsOn(CBRtsAfterSend);
  // Clamped before the cast, because a negative delay would wrap: -1 would become 4294967295 ms.
  mode.delayBeforeMs = std::uint32_t(std::max(ParamRS485Before->AsInteger(), 0));
  mode.delayAfterMs = std::uint32_t(std::max(ParamRS485After->AsInteger(), 0));
  const SerialStatus status = FComHandle->SetRs485Mode(mode);
  if (status) {
    kernelRs485_ = true;
    rs485SetDevice_ = device;
    LabelKernel->setText("The driver switches RTS: Sending skips its RTS steps.");
    return;
  }
  LabelKernel->setText("Unavailable here: the link switches RTS itself.");
  // The label is renewed at each refusal, but the report and the dialog are skipped for the device
  // refused last. Only one device is remembered, so refusals on A, B and then A again are told
  // three times.
  if (rs485RefusedDevice_ == device) return;
  rs485RefusedDevice_ = device;  // told once per device
  const std::string text = "Kernel RS-485 mode is not available on COM" + std::to_string(Port()) +
                           " (" + status.text + "); the link switches RTS itself.";
  if (Reporting(kCommunicationError)) ReportError(text);
  if (showErrors_) MessageDlg(text, mtWarning, {mbOK}, 0);
}

// Runs when the user has not asked for kernel mode. A mode that cannot be read counts as not set,
// and a gray box left from an earlier open is then cleared.
void TCom485::ShowRs485SetBySystem() {
  Rs485Mode mode;
  rs485BySystem_ = FComHandle->GetRs485Mode(mode) && mode.enabled;
  // Shown, not chosen: the box's state is not stored.
  if (rs485BySystem_)
    CBKernelRS485->setCheckState(Qt::PartiallyChecked);
  else if (CBKernelRS485->State() == cbGrayed)
    CBKernelRS485->setCheckState(Qt::Unchecked);
  const char* said = rs485BySystem_ ? "On, set by the system: the driver switches RTS too." : "";
  LabelKernel->setText(said);
  CBKernelRS485->setToolTip(said);
}

// Records the path under the port's number and redraws the list; an open port is not reopened
// here.
void TCom485::UseDevice(const std::string& path) {
  TIniFile(IniName()).WriteString("Ports", std::to_string(Port()), path);
  ShowDevices();
}
