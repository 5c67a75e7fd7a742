#pragma once
// One Modbus RTU frame (address, function, data, CRC) as a line of text:
// "1 Read Holding Registers 0 ×2 CRC ok". The same bytes read differently as
// a request and as a reply, so the caller says which it is (see RtuMonitor).

#include <cstdint>
#include <string>
#include <string_view>

enum class RtuRole : uint8_t { Unknown, Request, Reply };

struct RtuDecoded {
  std::string text;      // UTF-8
  bool badSize = false;  // under 4 or over 256 bytes: no Modbus frame at all
  bool crcOk = false;
  bool fits = false;  // the data fit the function's layout for the role
  bool exception = false;
  uint8_t address = 0;   // 0: broadcast
  uint8_t function = 0;  // without the exception bit
};

// The smallest frame: address, function, two CRC bytes; and the largest.
inline constexpr size_t kRtuMinimumFrame = 4;
inline constexpr size_t kRtuMaximumFrame = 256;

// Decodes `frame` as `role`; Unknown takes the request's layout when it fits
// and else the reply's. A frame whose data fit neither shows its data raw.
RtuDecoded DecodeRtuFrame(std::string_view frame, RtuRole role);
// "Read Holding Registers" for 0x03; empty for a function not known here.
std::string_view ModbusFunctionName(uint8_t function);
// "Illegal Data Address" for 0x02; empty for a code not known here.
std::string_view ModbusExceptionName(uint8_t code);
