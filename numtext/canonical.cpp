#include "numtext/canonical.h"

#include <locale.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether the canonical text's magnitude is at most 0.179769313486232e309.
bool AtMostWrittenMax(const std::string& text) {
  size_t i = text.starts_with('-') ? 1 : 0;
  std::string digits;  // significant, without leading or trailing zeros
  long exponent = 0;   // the value is 0.digits x 10^exponent
  bool point = false;
  for (; i < text.size() && (IsDigit(text[i]) || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      point = true;
    } else if (digits.empty() && text[i] == '0') {
      if (point) --exponent;
    } else {
      digits += text[i];
      if (!point) ++exponent;
    }
  }
  if (i < text.size()) ++i;  // 'e', then an optional sign and digits
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  long e = 0;  // beyond any double's either way
  for (; i < text.size() && IsDigit(text[i]); ++i)
    e = std::min(e * 10 + (text[i] - '0'), 100000L);
  exponent += negative ? -e : e;
  while (!digits.empty() && digits.back() == '0')
    digits.pop_back();
  if (digits.empty() || exponent < 309) return true;
  return exponent == 309 && digits <= "179769313486232";
}

}  // namespace

double ConvertCanonical(const std::string& text) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const double value = strtod_l(text.c_str(), nullptr, c_locale);
  if (std::isinf(value) && AtMostWrittenMax(text)) return std::copysign(DBL_MAX, value);
  return value;
}
