// The transmit sequence of a half-duplex line: modem lines around the write,
// optional time-critical priority, the transmitter-empty wait and the echo
// check. Each option is read when its step is reached.

#include <algorithm>

#include "KParam/kcheckbox.h"
#include "com485/com485.h"
#include "com485/flagscope.h"
#include "com485/receivethread.h"
#include "com485/shortstring.h"
#include "hextext/hextext.h"

// A grayed box counts as off.
bool TCom485::IsOn(const TkCheckBox* option) {
  return option->State() == cbChecked;
}

bool TCom485::Send(const std::string& data) {
  if (!Opened()) return false;
  if (FWriting) {
    ReportError("Already writing! -- operation aborted");
    return false;
  }
  // Cutting would put other bytes on the line than the caller meant (a
  // frame without its CRC): nothing is sent.
  if (data.size() > kShortStringMax) {
    ReportError("Cannot send " + std::to_string(data.size()) + " bytes, at most " +
                std::to_string(kShortStringMax) + " -- nothing sent");
    return false;
  }
  FlagScope writing(FWriting);
  emit SendStarted();
  const ScopeExit ended([this] { emit SendEnded(); });
  SendSteps steps(std::chrono::steady_clock::now(), data, Baud());
  if (Reporting(kCommunicationDebug)) ReportDebug("Write: " + HexDump(data));

  if (IsOn(CBSetDTR)) SendStepLine(ModemLine::Dtr, true), steps.Stamp(SendStep::DtrRaised);
  if (IsOn(CBSetRTS) && !kernelRs485_)
    SendStepLine(ModemLine::Rts, true), steps.Stamp(SendStep::RtsRaised);
  // The transmitter-empty wait needs no arming: the port counts what is
  // written after the purge below.
  const bool raised = IsOn(CBSetPrio);
  SavedPriority saved;
  if (raised) saved = priority_->Current();
  ClearForWrite();
  // The window gets what came after the write once the echo check has read it.
  const ScopeExit released([this] { received_.Release(); });
  if (raised) priority_->RaiseToHighest();

  std::size_t written = 0;
  const auto begin = std::chrono::steady_clock::now();
  const SerialStatus status = FComHandle->Write(data, written);
  steps.Stamp(SendStep::WriteStarted, begin), steps.Stamp(SendStep::WriteReturned);
  steps.written = written;
  traffic_.bytesSent += written;
  lastSend_ = {data.substr(0, written), IsOn(CBWaitSame), begin, std::chrono::steady_clock::now()};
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
    steps.Stamp(SendStep::TransmitterEmpty, lastSend_.end);
  }
  if (IsOn(CBWaitSame)) {
    std::string got;
    const std::uint64_t echoErrors = traffic_.echoErrors;
    CheckEcho(data, got);
    steps.Stamp(SendStep::EchoChecked);
    if (echoFirstRead_) steps.Stamp(SendStep::FirstEchoByte, *echoFirstRead_);
    steps.echoDiffers = traffic_.echoErrors != echoErrors;
  }
  if (IsOn(CBClearDTR)) SendStepLine(ModemLine::Dtr, false), steps.Stamp(SendStep::DtrDropped);
  if (IsOn(CBClearRTS) && !kernelRs485_)
    SendStepLine(ModemLine::Rts, false), steps.Stamp(SendStep::RtsDropped);
  // Only a priority that was remembered is given back.
  if (IsOn(CBSetPrio) && raised) priority_->Restore(saved);
  steps.Stamp(SendStep::Ended);
  sends_.Add(steps);
  return result;
}

void TCom485::ClearForWrite() {
  if (!Opened()) return;
  // Purging the input would lose what arrived since the last read: it is
  // read into the queue instead, and the echo check starts after it.
  if (receiver_) NoteLineStatus(receiver_->ReadNow());
  received_.Hold();
  if (Opened()) FComHandle->PurgeOutput();
}

void TCom485::MarkEcho(std::uint64_t begin, std::uint64_t echoFrom, std::uint64_t end, bool same) {
  echoFirstRead_ = end > echoFrom ? received_.ReadTimeAt(echoFrom) : std::nullopt;
  received_.Mark(begin, echoFrom, ReadMark::Wire);
  received_.Mark(echoFrom, end, same ? ReadMark::Echo : ReadMark::EchoDiffers);
}

void TCom485::CheckEcho(const std::string& sent, std::string& got) {
  Receive(int(sent.size()), got);
  const std::uint64_t begin = lastReadFrom_;
  std::uint64_t echoFrom = begin;
  std::uint64_t end = begin + got.size();
  if (got == sent) return MarkEcho(begin, echoFrom, end, true);
  // Stray bytes ahead of the echo: drop leading bytes while what is left may
  // still be the echo's start; only the first such candidate is tried.
  std::string buffer = got;
  for (size_t k = 1; k <= sent.size() / 2; ++k) {
    if (!buffer.empty()) buffer.erase(0, 1);
    if (buffer.empty() || !sent.starts_with(buffer)) continue;
    std::string extra;
    Receive(int(k), extra);
    echoFrom = begin + k;
    end = lastReadFrom_ + extra.size();
    got = (buffer + extra).substr(0, kShortStringMax);
    if (got == sent) return MarkEcho(begin, echoFrom, end, true);
    break;
  }
  MarkEcho(begin, echoFrom, end, false);
  ++traffic_.echoErrors;
  if (showErrors_ && Reporting(kCommunicationError))
    ReportError("Send waiting: " + HexDump(sent) + " got: " + HexDump(got));
}
