/*
 * Computes a frame's CRC byte by byte with a table built at compile time, and appends it to data
 * or compares it with the two bytes a frame carries.
 */
#include "modbus/crc.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    uint16_t crc = uint16_t(byte);
    // Each entry is its index after eight bit steps, so ModbusCrcStep needs one lookup per byte.
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    table[byte] = crc;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

uint16_t ModbusCrcStep(uint16_t crc, uint8_t byte) {
  return uint16_t((crc >> 8) ^ kTable[(crc ^ byte) & 0xFF]);
}

uint16_t ModbusCrc(std::string_view bytes) {
  uint16_t crc = 0xFFFF;
  for (const char c : bytes)
    crc = ModbusCrcStep(crc, uint8_t(c));
  return crc;
}

std::string WithModbusCrc(std::string_view bytes) {
  const uint16_t crc = ModbusCrc(bytes);
  std::string out(bytes);
  out += char(crc & 0xFF);
  out += char(crc >> 8);
  return out;
}

uint16_t CarriedModbusCrc(std::string_view frame) {
  const size_t n = frame.size();
  return uint16_t(uint8_t(frame[n - 2]) | uint8_t(frame[n - 1]) << 8);
}

bool EndsWithModbusCrc(std::string_view frame) {
  // The size is tested first, as size() - 2 would wrap on shorter input.
  return frame.size() >= 3 &&
         ModbusCrc(frame.substr(0, frame.size() - 2)) == CarriedModbusCrc(frame);
}
