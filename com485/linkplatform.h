#pragma once
// What a serial link takes from the platform: its port, the thread priority
// of a time-critical send, the device of a port number, and a tap on its
// reports. The program uses this system's backends and no tap; tests put
// recording stand-ins in their place.

#include <functional>
#include <memory>
#include <string>

#include "platform/serial/serialport.h"
#include "platform/serial/threadpriority.h"

struct LinkPlatform {
  std::function<std::unique_ptr<SerialPort>()> NewPort;
  std::function<std::unique_ptr<ThreadPriority>()> NewThreadPriority;
  // The device path of a port number.
  std::function<std::string(int port)> DevicePath;
  // Sees every report of the link (kind and prefixed text) ahead of the
  // diagnostics table; none in the program. A link takes it at creation.
  std::function<void(int kind, const std::string& text)> ReportTap;
};

// The platform links created from now on use.
const LinkPlatform& CurrentLinkPlatform();
// Replaces it; gives the one it replaced. Unset members fall back to the
// system's; ReportTap stays as given.
LinkPlatform SetLinkPlatform(LinkPlatform platform);
