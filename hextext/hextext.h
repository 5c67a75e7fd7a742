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
