#pragma once
// What the terminal window sends for its two edits, as short byte strings.

#include <string>

inline constexpr size_t kShortStringMax = 255;

// The first 255 bytes of text.
std::string TextToSend(const std::string& text);

// Hex byte pairs separated by any of "$ ,;/|": '0d 0a', '0d0a', '$0d,$0a' and
// '0D|0A' all give 13, 10. A character alone at the end is ignored and bytes
// past 255 are dropped. Throws ConvertError for a pair that is not two hex
// digits, naming it with its '$' prefix.
std::string HexToSend(const std::string& text);
