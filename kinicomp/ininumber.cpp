/*
 * Checks a number's text in one pass from sign to end, noting whether a nonzero digit was seen.
 */
#include "kinicomp/ininumber.h"

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool IsPlainNumberText(const std::string& text) {
  size_t i = text.starts_with('-') ? 1 : 0;
  const size_t digitsFrom = i;
  bool nonZero = false;
  while (i < text.size() && IsDigit(text[i]))
    nonZero |= text[i++] != '0';
  if (i == digitsFrom) return false;
  if (i < text.size() && text[i] == '.') {
    const size_t fractionFrom = ++i;
    while (i < text.size() && IsDigit(text[i]))
      nonZero |= text[i++] != '0';
    if (i == fractionFrom) return false;
  }
  // Without a sign digitsFrom is 0, so "0.0" passes while "-0.0" does not.
  return i == text.size() && (nonZero || digitsFrom == 0);
}
