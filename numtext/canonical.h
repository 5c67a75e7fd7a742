#pragma once
// Conversion of canonical number text, inside numtext.

#include <string>

// Correctly rounded conversion of "[-]digits.digits[e[+-]digits]" whatever the
// process locale; HUGE_VAL when the value is beyond a double. A magnitude up
// to the largest double as the general form writes it (15 digits rounded up,
// 1.79769313486232E308) reads as the largest double, so that text written for
// any finite value reads back as a finite value.
double ConvertCanonical(const std::string& text);
