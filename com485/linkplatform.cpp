#include "com485/linkplatform.h"

#include "kinicomp/resolveininame.h"
#include "platform/forms/settingslocation.h"
#include "platform/serial/portdevice.h"

namespace {

// The device of a port number: the one the command line gives for this run,
// else from section Ports of the program's INI file.
std::string SystemDevicePath(int port) {
  const auto& runDevices = CurrentSettingsLocation().portDevices;
  if (const auto found = runDevices.find(port); found != runDevices.end()) return found->second;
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
