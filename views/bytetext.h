#pragma once
// Received bytes as characters: Latin-1 (one byte a character) or UTF-8
// (valid sequences as their characters, each invalid byte or broken sequence
// as U+FFFD). The zero byte shows as a visible placeholder in both.

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TextEncoding { Latin1, Utf8 };

// EMPTY SET, which the common monospace fonts carry.
inline constexpr char32_t kZeroBytePlaceholder = 0x2205;

// One character at `at`: its code point and how many bytes it took (at least
// 1). `incomplete` is set when the bytes end inside a sequence that more
// bytes could complete.
struct DecodedChar {
  char32_t code = 0;
  size_t length = 1;
  bool incomplete = false;
};
DecodedChar DecodeCharAt(std::string_view bytes, size_t at, TextEncoding encoding);

// Characters of `bytes` with, for each UTF-16 unit, the offset of the byte it
// came from. With `endMayGrow`, a sequence cut off at the end is left out
// (the next read may complete it) instead of shown as U+FFFD.
struct DecodedText {
  QString text;
  std::vector<uint32_t> byteOf;
};
DecodedText DecodeBytes(std::string_view bytes, TextEncoding encoding, bool endMayGrow);

// Appends the characters of `bytes` to `out` as UTF-8 and gives the bytes
// taken: all of them, or with `endMayGrow` those before a sequence cut off
// at the end.
// For std::string and QByteArray.
template <class Utf8>
size_t AppendAsUtf8(Utf8& out, std::string_view bytes, TextEncoding encoding,
                    bool endMayGrow = false);
