#pragma once
// Serial port numbers to device paths.

#include <string>

// The device of port number port: its entry in section "Ports" of the INI file
// iniFileName ("3=/dev/ttyUSB0"), else /dev/ttyS<port - 1>.
std::string PortDevice(int port, const std::string& iniFileName);
