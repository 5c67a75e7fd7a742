#pragma once
// Numbers kept in the INI file as plain decimal text ('.' before a fraction,
// no grouping), whatever the locale.

#include <charconv>
#include <string>

#include "platform/forms/inifile.h"

// Whether text is a plain decimal number as the program writes one: an
// optional '-', digits, and optionally '.' and more digits; no exponent, no
// '+', no blanks, and no '-' before a zero.
bool IsPlainNumberText(const std::string& text);

// The number under section and key when its text is a plain decimal number
// within [low, high]; fallback when the key is missing or holds anything else.
template <class Number>
Number ReadPlainNumber(TIniFile& ini, const std::string& section, const std::string& key,
                       Number low, Number high, Number fallback) {
  const std::string text = ini.ReadString(section, key, "");
  Number value{};
  if (!IsPlainNumberText(text)) return fallback;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !(value >= low && value <= high))
    return fallback;
  return value;
}
