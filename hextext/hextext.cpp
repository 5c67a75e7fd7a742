/*
 * Turns bytes into uppercase hex pairs; a dump puts a space after every pair, the last included,
 * so 0x0A becomes "0A ".
 */
#include "hextext/hextext.h"

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
}

std::string ByteToHex(unsigned char byte) {
  return std::string{kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
}

// out needs room for three characters per byte; no terminator is written.
char* WriteHexDump(char* out, std::string_view bytes) {
  for (unsigned char byte : bytes) {
    out[0] = kHexDigits[byte >> 4];
    out[1] = kHexDigits[byte & 0x0F];
    out[2] = ' ';
    out += 3;
  }
  return out;
}

std::string HexDump(std::string_view bytes) {
  std::string out;
  AppendHexDump(out, bytes);
  return out;
}
