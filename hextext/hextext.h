#pragma once
// Bytes as readable hexadecimal text.

#include <string>
#include <string_view>

// Two upper-case hexadecimal digits, high digit first.
std::string ByteToHex(unsigned char byte);
// ByteToHex of every byte, each followed by one blank.
std::string HexDump(std::string_view bytes);
// Writes HexDump(bytes) to out, which has room for 3 * bytes.size(); gives
// the end of what it wrote.
char* WriteHexDump(char* out, std::string_view bytes);
// Appends HexDump(bytes) to out (a std::string or a QByteArray) without a
// temporary text.
template <class Text>
void AppendHexDump(Text& out, std::string_view bytes) {
  const auto start = out.size();
  out.resize(start + decltype(start)(3 * bytes.size()));
  WriteHexDump(out.data() + start, bytes);
}
