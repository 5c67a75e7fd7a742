/*
 * Maps port numbers to device paths; an empty INI entry counts as missing, so port 1 then gives
 * /dev/ttyS0.
 */
#include "platform/serial/portdevice.h"

#include "platform/forms/inifile.h"

std::string PortDevice(int port, const std::string& iniFileName) {
  const std::string device =
      TIniFile(iniFileName).ReadString("Ports", std::to_string(port), std::string());
  return device.empty() ? "/dev/ttyS" + std::to_string(port - 1) : device;
}
