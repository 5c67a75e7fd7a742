#include "hextext/hextext.h"

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
}

std::string ByteToHex(unsigned char byte) {
  return std::string{kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
}

void AppendHexDump(std::string& out, std::string_view bytes) {
  const size_t start = out.size();
  out.resize(start + 3 * bytes.size());
  char* p = out.data() + start;
  for (unsigned char byte : bytes) {
    *p++ = kHexDigits[byte >> 4];
    *p++ = kHexDigits[byte & 0x0F];
    *p++ = ' ';
  }
}

std::string HexDump(std::string_view bytes) {
  std::string out;
  AppendHexDump(out, bytes);
  return out;
}
