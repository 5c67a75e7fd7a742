// The link's port: opening with its retry question, line settings and
// time-outs, bytes waiting, receiving, purging, and the Port and Baud settings.

#include <algorithm>
#include <cstdint>

#include "KParam/tkparam.h"
#include "com485/com485.h"
#include "com485/flagscope.h"
#include "com485/linkplatform.h"
#include "com485/receivethread.h"
#include "com485/shortstring.h"
#include "hextext/hextext.h"
#include "platform/forms/application.h"
#include "platform/forms/dialogs.h"
#include "platform/serial/deviceaccess.h"

namespace {

// At 9600 baud and above: read 100 ms between bytes, 20 ms a byte + 500 ms
// in all; write likewise.
constexpr SerialTimeouts kLinkTimeouts{100, 20, 500, 20, 500};
constexpr int kTimeoutsBaud = 9600;

// The detail of an error box: what was tried on which device and what the
// system said, and for a refused permission what the user can do.
std::string FailureDetail(const SerialStatus& status, const std::string& device) {
  std::string detail = status.text;
  if (status.error != SerialError::Denied) return detail;
  if (const std::string advice = DeniedAccessAdvice(device); !advice.empty())
    detail += "\n" + advice;
  return detail;
}

}  // namespace

SerialTimeouts LinkTimeoutsFor(int baud) {
  SerialTimeouts timeouts = kLinkTimeouts;
  if (baud <= 0 || baud >= kTimeoutsBaud) return timeouts;
  // 10 bit times a byte, in whole milliseconds, beyond those of 9600 baud.
  const std::uint32_t extraMs = std::uint32_t(
      (10'000'000ull / std::uint64_t(baud) - 10'000'000ull / kTimeoutsBaud + 999) / 1000);
  timeouts.readInterval += extraMs;
  timeouts.readTotalPerByte += extraMs;
  timeouts.writeTotalPerByte += extraMs;
  return timeouts;
}

bool TCom485::Opened() const {
  return !connecting_ && FComHandle && FComHandle->IsOpen();
}

std::intptr_t TCom485::InputHandle() const {
  return Opened() ? FComHandle->InputHandle() : SerialPort::kNoInputHandle;
}

bool TCom485::OpenPortNow() {
  if (Opened()) ClosePort();
  const ScopeExit changed([this] { emit PortChanged(); });
  // Also an open whose settings failed leaves the port open, and receiving.
  const ScopeExit receive([this] {
    if (Opened()) StartReceiving();
  });
  traffic_ = {};
  receivedAtOpen_ = received_.Total();
  // Without ShowErrors there is one attempt; with it, every answer but Abort
  // (Retry, or closing the box) tries again, until the program is ending.
  bool stop = true;
  do {
    device_ = CurrentLinkPlatform().DevicePath(Port());
    const SerialStatus opened = OpenDevice(device_);
    openError_ = opened.text;
    if (opened.ok()) break;
    if (showErrors_ && !TApplication::Terminated()) {
      const int answer = MessageDlg("Error opening COM" + std::to_string(Port()) + ": ", mtWarning,
                                    {mbAbort, mbRetry}, 0, FailureDetail(opened, device_));
      stop = answer == mrAbort;
    }
    if (Reporting(kCommunicationError)) ReportError("Can not open port " + std::to_string(Port()));
  } while (!stop && !TApplication::Terminated());
  if (!Opened()) return false;
  // Before anything can fail: a port left open without its time-outs would
  // read and write without a deadline.
  FComHandle->SetTimeouts(LinkTimeoutsFor(Baud()));

  LineSettings settings;
  if (const SerialStatus got = FComHandle->GetLineSettings(settings); !got) {
    openError_ = got.text;
    return false;
  }
  settings.baud = static_cast<std::uint32_t>(std::max(Baud(), 0));
  settings.dataBits = 8;
  settings.parity = Parity::None;
  settings.stopBits = StopBits::One;
  settings.flow = FlowControl::None;
  if (const SerialStatus set = FComHandle->SetLineSettings(settings); !set) {
    openError_ = set.text;
    // Shown whatever ShowErrors is; the answer is not used and the port stays
    // open, raw at the rate it had.
    MessageDlg("Error setting COM" + std::to_string(Port()) + ": ", mtWarning, {mbAbort, mbRetry},
               0, FailureDetail(set, device_));
    return false;
  }
  FLastError = 0;  // a port just set up has no error pending
  return Opened();
}

void TCom485::ClosePort() {
  if (!Opened()) return;
  StopReceiving();
  FComHandle->Close();
  emit PortChanged();
}

void TCom485::StartReceiving() {
  const int generation = ++receiveGeneration_;
  receiver_ = std::make_unique<ReceiveThread>(
      *FComHandle, received_, Baud(), [this, generation](const SerialStatus& status) {
        // From the thread, as it ends: the link closes on its own thread.
        QMetaObject::invokeMethod(
            this,
            [this, generation, status] {
              if (generation != receiveGeneration_) return;
              if (status.error == SerialError::Disconnected)
                NoteLineStatus(status);
              else if (Reporting(kCommunicationError))
                ReportError("Receiving stopped: " + status.text);
            },
            Qt::QueuedConnection);
      });
}

void TCom485::StopReceiving() {
  if (receiver_) receiver_->Stop();
  receiver_.reset();
}

bool TCom485::Receiving() const {
  return receiver_ && receiver_->Running();
}

LinkTraffic TCom485::Traffic() const {
  LinkTraffic traffic = traffic_;
  traffic.bytesReceived = received_.Total() - receivedAtOpen_;
  return traffic;
}

int TCom485::InCount() {
  if (!Opened()) return 0;
  if (receiver_) NoteLineStatus(receiver_->ReadNow());
  return static_cast<int>(std::min<std::uint64_t>(received_.Unread(), INT32_MAX));
}

void TCom485::Receive(int count, std::string& r) {
  r.clear();
  if (inUse_) {
    if (showErrors_) ReportError("Port is in use -- operation aborted");
    return;
  }
  if (!Opened()) return;
  // A short byte string holds 255 bytes; more stay queued for the next read.
  const int wanted = std::clamp(count, 0, int(kShortStringMax));
  FlagScope using_(inUse_);
  // The window's thread never waits without a deadline: where the port has
  // no total time-out (its time-outs could not be set), the link's own bound it.
  SerialTimeouts t = FComHandle->GetTimeouts();
  if (t.readTotalPerByte == 0 && t.readTotalConstant == 0) t = LinkTimeoutsFor(Baud());
  const ReadLimits limits{
      std::int64_t(t.readInterval) * 1000,
      (std::int64_t(t.readTotalPerByte) * wanted + std::int64_t(t.readTotalConstant)) * 1000};
  r = received_.Read(static_cast<std::size_t>(wanted), limits, lastReadFrom_);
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
