#pragma once
// Wireshark's extcap protocol: the interfaces (the link dialog's list of the
// system's serial ports and the nodes of running buses), the link type, and
// the options Wireshark asks for, with the command line's own names.

#include <string>
#include <vector>

#include "platform/serial/portlist.h"

struct ExtcapInterface {
  std::string value;    // "varvik_ttyusb0": lower-case letters, digits and '_' only
  std::string display;  // "varvik: FT232R USB UART (ttyUSB0)"
  std::string device;   // what to open
};

std::vector<ExtcapInterface> ExtcapInterfacesOf(const std::vector<SerialDeviceInfo>& devices);
// What --extcap-interfaces prints.
std::string ExtcapInterfacesText(const std::vector<ExtcapInterface>& interfaces,
                                 const std::string& version);
// What --extcap-dlts prints.
std::string ExtcapDltsText();
// What --extcap-config prints.
std::string ExtcapConfigText();
// The device of interface value; empty when no interface has it.
std::string ExtcapDevice(const std::vector<ExtcapInterface>& interfaces, const std::string& value);
