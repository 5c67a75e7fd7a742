/*
 * Trims a field and reads it as an unsigned number, refusing text that is not a number to its end.
 */
#include "device/numberfield.h"

#include <charconv>

std::string_view TrimField(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  return text;
}

std::optional<uint32_t> ParseNumberField(std::string_view text, uint32_t maximum) {
  text = TrimField(text);
  int base = 10;
  // A bare "0x" is too short for the prefix: it is read as decimal, stops at the x and is refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  // Tested after the prefix is removed, so "0x-1" fails too.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || value > maximum)
    return std::nullopt;
  return uint32_t(value);
}
