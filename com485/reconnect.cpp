// Surviving an unplugged device: the link closes when its device goes away
// and opens it again when a device appears at the same path. A port on
// another computer is tried again every second until its server is back.

#include <QTimer>

#include "com485/com485.h"
#include "com485/linkplatform.h"
#include "platform/serial/devicewatch.h"
#include "platform/serial/networkaddress.h"

namespace {

// A device node may show up before its permissions are set: a few more tries.
constexpr int kRetryMs = 250;
constexpr int kRetries = 20;
// A server that went away is asked again this often, without end.
constexpr int kNetworkRetryMs = 1000;

}  // namespace

void TCom485::NoteLineStatus(const SerialStatus& status) {
  if (status.error != SerialError::Disconnected || !Opened()) return;
  const std::string device = CurrentLinkPlatform().DevicePath(Port());
  ClosePort();
  if (Reporting(kCommunicationError)) ReportError("Disconnected: " + status.text);
  if (!deviceWatch_) {
    deviceWatch_ = std::make_unique<DevicePathWatch>([this] {
      reconnectTries_ = 0;
      TryReconnect();
    });
    reconnectRetry_ = new QTimer(this);
    reconnectRetry_->setSingleShot(true);
    reconnectRetry_->setInterval(kRetryMs);
    connect(reconnectRetry_, &QTimer::timeout, this, [this] { TryReconnect(); });
  }
  lostDevice_ = device;
  reconnectTries_ = 0;
  if (OnConnectionChange) OnConnectionChange(this);
  // A server is asked again from the event loop, never amid a send.
  if (IsNetworkAddress(device)) {
    reconnectRetry_->start(kNetworkRetryMs);
    return;
  }
  deviceWatch_->Watch(device);
  // It may be back already (a device that reset itself).
  TryReconnect();
}

void TCom485::TryReconnect() {
  const std::string device = lostDevice_;
  const bool network = IsNetworkAddress(device);
  if (device.empty() || (!network && !DevicePathWatch::Exists(device))) return;
  const bool show = showErrors_;
  showErrors_ = false;  // silently: no box, one attempt
  ForgetLostDevice();
  OpenPortNow();
  if (Opened()) ApplyLineOptions();
  showErrors_ = show;
  if (Opened()) {
    if (OnConnectionChange) OnConnectionChange(this);
    return;
  }
  lostDevice_ = device;
  if (network) {
    reconnectRetry_->start(kNetworkRetryMs);
    return;
  }
  deviceWatch_->Watch(device);
  if (++reconnectTries_ < kRetries) reconnectRetry_->start(kRetryMs);
}

bool TCom485::ForgetLostDevice() {
  if (lostDevice_.empty()) return false;
  lostDevice_.clear();
  deviceWatch_->Stop();
  reconnectRetry_->stop();
  return true;
}
