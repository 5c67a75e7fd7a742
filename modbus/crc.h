#pragma once
// The CRC-16 that ends every Modbus RTU frame (polynomial 0xA001 reflected,
// start 0xFFFF), sent low byte first.

#include <cstdint>
#include <string>
#include <string_view>

// The CRC of `bytes`.
uint16_t ModbusCrc(std::string_view bytes);
// The CRC of the bytes before and `byte`, from the CRC of those before (0xFFFF
// for none). Over a whole frame, its CRC included, it comes to 0.
uint16_t ModbusCrcStep(uint16_t crc, uint8_t byte);
// `bytes` followed by their CRC, low byte first.
std::string WithModbusCrc(std::string_view bytes);
// Whether the last two bytes of `frame` are the CRC of the rest (false under 3 bytes).
bool EndsWithModbusCrc(std::string_view frame);
// The CRC a frame carries in its last two bytes (low byte first); `frame` has at least 2.
uint16_t CarriedModbusCrc(std::string_view frame);
