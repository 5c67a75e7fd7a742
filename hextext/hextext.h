#pragma once
// Bytes as readable hexadecimal text.

#include <string>
#include <string_view>

// Two upper-case hexadecimal digits, high digit first.
std::string ByteToHex(unsigned char byte);
// ByteToHex of every byte, each followed by one blank.
std::string HexDump(std::string_view bytes);
// Appends HexDump(bytes) to out without a temporary text.
void AppendHexDump(std::string& out, std::string_view bytes);
// Writes HexDump(bytes) to out, which has room for 3 * bytes.size(); gives
// the end of what it wrote.
char* WriteHexDump(char* out, std::string_view bytes);
