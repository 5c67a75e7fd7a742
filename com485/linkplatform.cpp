#include "com485/linkplatform.h"

#include "kinicomp/resolveininame.h"
#include "platform/serial/portdevice.h"

namespace {

// The device of a port number, from section Ports of the program's INI file.
std::string SystemDevicePath(int port) {
  return PortDevice(port, ResolveIniName("", ".ini"));
}

LinkPlatform SystemPlatform() {
  return LinkPlatform{CreateSerialPort, CreateThreadPriority, SystemDevicePath, nullptr};
}

LinkPlatform& Current() {
  static LinkPlatform platform = SystemPlatform();
  return platform;
}

}  // namespace

const LinkPlatform& CurrentLinkPlatform() {
  return Current();
}

LinkPlatform SetLinkPlatform(LinkPlatform platform) {
  const LinkPlatform system = SystemPlatform();
  if (!platform.NewPort) platform.NewPort = system.NewPort;
  if (!platform.NewThreadPriority) platform.NewThreadPriority = system.NewThreadPriority;
  if (!platform.DevicePath) platform.DevicePath = system.DevicePath;
  LinkPlatform previous = Current();
  Current() = std::move(platform);
  return previous;
}
