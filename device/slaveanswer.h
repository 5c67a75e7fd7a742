#pragma once
// A Modbus RTU slave's answer to one frame over its table: functions 01, 02,
// 03, 04, 05, 06, 0F, 10 and 17, with exception 01 for an unknown function,
// 02 for an address outside the table and 03 for a bad quantity or value.
// Writes land in the table; a broadcast (address 0) write is done and not
// answered. Frames for another address, with a bad CRC or too short are left
// alone, as a device on the bus leaves them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/slavetable.h"

struct SlaveAnswer {
  enum class Kind : uint8_t {
    Ignored,  // not for this slave, or no Modbus frame at all
    Done,     // a broadcast, acted on (or refused) without a reply
    Reply,
  };
  Kind kind = Kind::Ignored;
  std::string reply;  // the whole reply, CRC included, for Kind::Reply
};

// Answers `frame` (address, function, data, CRC) as the slaves `addresses`.
SlaveAnswer AnswerAsSlave(std::string_view frame, const std::vector<uint8_t>& addresses,
                          SlaveTable& table);
// The exception reply to `request`: its address, its function with the high
// bit set, `code`, the CRC. `request` has at least 2 bytes.
std::string ModbusExceptionReply(std::string_view request, uint8_t code);
