#pragma once
// What a serial link takes from the platform: its port, the thread priority
// of a time-critical send, and the device of a port number. The program uses
// this system's backends; tests put recording stand-ins in their place.

#include <functional>
#include <memory>
#include <string>

#include "platform/serialport.h"
#include "platform/threadpriority.h"

struct LinkPlatform {
  std::function<std::unique_ptr<SerialPort>()> NewPort;
  std::function<std::unique_ptr<ThreadPriority>()> NewThreadPriority;
  // The device path of a port number.
  std::function<std::string(int port)> DevicePath;
};

// The platform links created from now on use.
const LinkPlatform& CurrentLinkPlatform();
// Replaces it; gives the one it replaced. Unset members fall back to the system's.
LinkPlatform SetLinkPlatform(LinkPlatform platform);
