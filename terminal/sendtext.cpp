#include "terminal/sendtext.h"

#include <cstdio>
#include <string_view>

#include "modbus/crc.h"
#include "numtext/numtext.h"

namespace {
constexpr std::string_view kHexSeparators = "$ ,;/|";
}

std::string TextToSend(const std::string& utf8Text, TextEncoding encoding) {
  std::string out;
  for (size_t at = 0; at < utf8Text.size();) {
    DecodedChar c = DecodeCharAt(utf8Text, at, TextEncoding::Utf8);
    if (utf8Text[at] == '\0') c.code = 0;  // not the placeholder the views show for it
    const size_t length = c.length;
    if (encoding == TextEncoding::Latin1) {
      // Every character is checked, also past the 255th byte: nothing is sent
      // for a text that has one Latin-1 cannot hold.
      if (c.code > 0xFF) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", unsigned(c.code));
        throw UnsendableText("Cannot send \"" + utf8Text.substr(at, length) + "\" (" + code +
                             "): Latin-1 has no such character. Nothing was sent.");
      }
      if (out.size() < kShortStringMax) out += char(c.code);
    } else {
      // The first character that does not fit ends the text: what is sent is
      // always a prefix of what was typed.
      if (out.size() + length > kShortStringMax) break;
      out.append(utf8Text, at, length);
    }
    at += length;
  }
  return out.substr(0, kShortStringMax);
}

std::string HexToSend(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i + 1 < text.size()) {
    if (kHexSeparators.find(text[i]) != std::string_view::npos) {
      ++i;
      continue;
    }
    // Each pair is read the whole way, also once the string is full, so that
    // a bad pair anywhere sends nothing.
    std::string pair = "$";
    pair.append(text, i, 2);
    const int value = StrToInt(pair);
    if (out.size() < kShortStringMax) out += static_cast<char>(value & 0xFF);
    i += 2;
  }
  return out;
}

std::string WithCrcToSend(const std::string& bytes) {
  constexpr size_t kCrcBytes = 2;
  if (bytes.size() + kCrcBytes > kShortStringMax)
    throw UnsendableText("Too many bytes for +CRC: " + std::to_string(bytes.size()) + " (at most " +
                         std::to_string(kShortStringMax - kCrcBytes) + ")");
  return WithModbusCrc(bytes);
}
