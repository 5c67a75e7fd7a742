#pragma once
// Conversion of canonical number text, inside numtext.

#include <locale.h>

#include <cstdlib>
#include <string>

// Correctly rounded conversion of "[-]digits.digits[e[-]digits]" whatever the
// process locale; HUGE_VAL when the value is beyond a double.
inline double ConvertCanonical(const std::string& text) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return strtod_l(text.c_str(), nullptr, c_locale);
}
