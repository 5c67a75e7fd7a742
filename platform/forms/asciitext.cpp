/*
 * Compares and searches byte strings regardless of ASCII letter case by passing them through
 * Upper, which depends on no locale and leaves other bytes, such as accented letters, unchanged.
 */
#include "platform/forms/asciitext.h"

namespace {
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
}  // namespace

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = Upper(c);
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

size_t FindText(std::string_view text, std::string_view part) {
  if (part.empty()) return std::string_view::npos;
  // Upper-casing keeps every byte's position, so the index found also holds in text.
  return UpperCase(text).find(UpperCase(part));
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
  return !prefix.empty() && text.size() >= prefix.size() &&
         SameText(text.substr(0, prefix.size()), prefix);
}
