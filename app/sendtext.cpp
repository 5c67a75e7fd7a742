#include "app/sendtext.h"

#include <string_view>

#include "numtext/numtext.h"

namespace {
constexpr std::string_view kHexSeparators = "$ ,;/|";
}

std::string TextToSend(const std::string& text) {
  return text.substr(0, kShortStringMax);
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
