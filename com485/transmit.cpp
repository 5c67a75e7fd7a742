// The transmit sequence of a half-duplex line: modem lines around the write,
// optional time-critical priority, the transmitter-empty wait and the echo
// check. Each option is read when its step is reached.

#include <algorithm>

#include "KParam/kcheckbox.h"
#include "com485/com485.h"
#include "com485/flagscope.h"
#include "hextext/hextext.h"

namespace {

constexpr size_t kShortStringMax = 255;

}  // namespace

// A grayed box counts as off.
bool TCom485::IsOn(const TkCheckBox* option) {
  return option->State() == cbChecked;
}

bool TCom485::Send(const std::string& text) {
  if (!Opened()) return false;
  if (FWriting) {
    ReportError("Already writing! -- operation aborted");
    return false;
  }
  FlagScope writing(FWriting);
  emit SendStarted();
  const ScopeExit ended([this] { emit SendEnded(); });
  const std::string data = text.substr(0, kShortStringMax);
  if (Reporting(kCommunicationDebug)) ReportDebug("Write: " + HexDump(data));

  if (IsOn(CBSetDTR)) SendStepLine(ModemLine::Dtr, true);
  if (IsOn(CBSetRTS)) SendStepLine(ModemLine::Rts, true);
  // The transmitter-empty wait needs no arming: the port counts what is
  // written after the purge below.
  const bool raised = IsOn(CBSetPrio);
  SavedPriority saved;
  if (raised) saved = priority_->Current();
  PurgePort();
  if (raised) priority_->RaiseToHighest();

  std::size_t written = 0;
  const SerialStatus status = FComHandle->Write(data, written);
  traffic_.bytesSent += written;
  lastSend_ = {data.substr(0, written), IsOn(CBWaitSame), std::chrono::steady_clock::now()};
  const bool result = written == data.size();
  if (!result) {
    if (Reporting(kCommunicationError))
      ReportError("Tried to write " + std::to_string(data.size()) + ", could write " +
                  std::to_string(written) + ":");
    FLastError = static_cast<unsigned>(status.osCode);
  }
  NoteLineStatus(status);

  if (IsOn(CBWaitTXEmpty)) {
    FComHandle->WaitTransmitterEmpty();
    lastSend_.end = std::chrono::steady_clock::now();
  }
  if (IsOn(CBWaitSame)) {
    std::string got;
    CheckEcho(data, got);
  }
  if (IsOn(CBClearDTR)) SendStepLine(ModemLine::Dtr, false);
  if (IsOn(CBClearRTS)) SendStepLine(ModemLine::Rts, false);
  // Only a priority that was remembered is given back.
  if (IsOn(CBSetPrio) && raised) priority_->Restore(saved);
  return result;
}

void TCom485::CheckEcho(const std::string& sent, std::string& got) {
  Receive(int(sent.size()), got);
  if (got == sent) return;
  // Stray bytes ahead of the echo: drop leading bytes while what is left may
  // still be the echo's start; only the first such candidate is tried.
  std::string buffer = got;
  for (size_t k = 1; k <= sent.size() / 2; ++k) {
    if (!buffer.empty()) buffer.erase(0, 1);
    if (buffer.empty() || !sent.starts_with(buffer)) continue;
    std::string extra;
    Receive(int(k), extra);
    got = (buffer + extra).substr(0, kShortStringMax);
    if (got == sent) return;
    break;
  }
  ++traffic_.echoErrors;
  if (showErrors_ && Reporting(kCommunicationError))
    ReportError("Send waiting: " + HexDump(sent) + " got: " + HexDump(got));
}
