#pragma once
// Frames for the Modbus tests, written in hex.

#include <string>
#include <string_view>

#include "modbus/crc.h"

// "11 03 00" as its bytes.
inline std::string Bytes(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    i += 2;
  }
  return out;
}

// A frame from its address, function and data in hex, with its CRC.
inline std::string CrcFrame(std::string_view hex) {
  return WithModbusCrc(Bytes(hex));
}
