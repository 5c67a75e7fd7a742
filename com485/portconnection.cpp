// The link's port: opening with its retry question, line settings and
// time-outs, bytes waiting, receiving, purging, and the Port and Baud settings.

#include <algorithm>
#include <cstdint>

#include "KParam/tkparam.h"
#include "com485/com485.h"
#include "com485/flagscope.h"
#include "com485/linkplatform.h"
#include "hextext/hextext.h"
#include "platform/forms/application.h"
#include "platform/forms/dialogs.h"

namespace {

constexpr int kShortStringMax = 255;

// Read: 100 ms between bytes, 20 ms a byte + 500 ms in all; write likewise.
constexpr SerialTimeouts kLinkTimeouts{100, 20, 500, 20, 500};

}  // namespace

bool TCom485::Opened() const {
  return FComHandle && FComHandle->IsOpen();
}

bool TCom485::OpenPort() {
  if (Opened()) ClosePort();
  // Without ShowErrors there is one attempt; with it, every answer but Abort
  // (Retry, or closing the box) tries again, until the program is ending.
  bool stop = true;
  do {
    if (FComHandle->Open(CurrentLinkPlatform().DevicePath(Port())).ok()) break;
    if (showErrors_ && !TApplication::Terminated()) {
      const int answer = MessageDlg("Error opening COM" + std::to_string(Port()) + ": ", mtWarning,
                                    {mbAbort, mbRetry}, 0);
      stop = answer == mrAbort;
    }
    if (Reporting(kCommunicationError)) ReportError("Can not open port " + std::to_string(Port()));
  } while (!stop && !TApplication::Terminated());
  if (!Opened()) return false;

  LineSettings settings;
  if (!FComHandle->GetLineSettings(settings)) return false;
  settings.baud = static_cast<std::uint32_t>(std::max(Baud(), 0));
  settings.dataBits = 8;
  settings.parity = Parity::None;
  settings.stopBits = StopBits::One;
  settings.flow = FlowControl::None;
  if (!FComHandle->SetLineSettings(settings)) {
    // Shown whatever ShowErrors is; the answer is not used and the port stays open.
    MessageDlg("Error setting COM" + std::to_string(Port()) + ": ", mtWarning, {mbAbort, mbRetry},
               0);
    return false;
  }
  FComHandle->SetTimeouts(kLinkTimeouts);
  return Opened();
}

void TCom485::ClosePort() {
  if (FComHandle) FComHandle->Close();
}

int TCom485::InCount() {
  if (!Opened()) return 0;
  std::size_t count = 0;
  FComHandle->BytesWaiting(count);
  return static_cast<int>(std::min<std::size_t>(count, INT32_MAX));
}

void TCom485::Receive(int count, std::string& r) {
  r.clear();
  if (inUse_) {
    if (showErrors_) ReportError("Port is in use -- operation aborted");
    return;
  }
  if (!Opened()) return;
  // A short byte string holds 255 bytes; more stay queued for the next read.
  const int wanted = std::clamp(count, 0, kShortStringMax);
  FlagScope using_(inUse_);
  FComHandle->Read(static_cast<std::size_t>(wanted), r);
  if (int(r.size()) < wanted && showErrors_ && Reporting(kCommunicationError))
    ReportError("Wait " + std::to_string(wanted) + " got " + std::to_string(r.size()) + ":" +
                HexDump(r));
  if (Reporting(kCommunicationDebug)) ReportDebug("Read : " + HexDump(r));
}

void TCom485::PurgePort() {
  if (Opened()) FComHandle->Purge();
}

int TCom485::Port() const {
  return ParamPort->AsInteger();
}

void TCom485::SetPort(int port) {
  if (port == ParamPort->AsInteger()) return;
  ParamPort->SetAsInteger(port);
  if (Opened()) {
    ClosePort();
    OpenPort();
  }
}

int TCom485::Baud() const {
  return ParamBaud->AsInteger();
}

void TCom485::SetBaud(int baud) {
  if (ParamBaud->Value() == static_cast<double>(baud)) return;
  ParamBaud->SetValue(baud);
  if (Opened()) {
    ClosePort();
    OpenPort();
  }
}
