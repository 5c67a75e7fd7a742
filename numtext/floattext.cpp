/*
 * Formats doubles by working on decimal digit strings, so the C locale has no influence on the
 * result. FormatFloat chooses the general or the fixed form; both take 18 significant digits from
 * DigitsOf, shorten them with RoundTo and lay them out with the separators they are given.
 * FloatToText passes the process-wide separators, FloatToStoredText constant ones, and DecimalsOf
 * reads its count off the general text.
 */
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "numtext/numtext.h"

namespace {

// A value as 0.D1D2D3... x 10^exponent, at most 18 significant digits.
struct DecimalDigits {
  std::string digits;  // empty for zero
  int exponent = 0;
};

constexpr int kGeneralDigits = 15;
constexpr int kScanDigits = 18;

DecimalDigits DigitsOf(double magnitude) {
  DecimalDigits d;
  if (magnitude == 0) return d;
  char buffer[64];
  // "d.ddddddddddddddddde+XX", correctly rounded and locale-free.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                              std::chars_format::scientific, kScanDigits - 1);
  const std::string text(buffer, result.ptr);
  const size_t e = text.find('e');
  d.digits = text.substr(0, 1) + text.substr(2, e - 2);
  // The point moves from behind the first digit to before it, hence the 1 added: 1234.5 prints as
  // 1.2345e+03 and gets exponent 4.
  d.exponent = std::atoi(text.c_str() + e + 1) + 1;
  return d;
}

// Keeps the first `keep` digits; a first dropped digit of 5 or more rounds the
// magnitude up.
void RoundTo(DecimalDigits& d, int keep) {
  if (keep >= static_cast<int>(d.digits.size())) return;
  // A keep of 0 can still round up to a single 1, as 0.6 without decimals becomes 1; a negative
  // keep leaves no digits.
  const bool up = keep >= 0 && d.digits[keep] >= '5';
  d.digits.resize(keep > 0 ? keep : 0);
  if (!up) return;
  int i = keep - 1;
  while (i >= 0 && d.digits[i] == '9')
    d.digits[i--] = '0';
  if (i >= 0) {
    ++d.digits[i];
  } else {
    // All kept digits were nines and are now zeros, so the carry becomes a new first digit: 996
    // cut to two digits turns into 100, with the exponent one higher.
    d.digits.insert(d.digits.begin(), '1');
    ++d.exponent;
  }
}

void DropTrailingZeros(DecimalDigits& d) {
  while (!d.digits.empty() && d.digits.back() == '0')
    d.digits.pop_back();
}

std::string NonFiniteText(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

// "%g" with the given count of significant digits.
std::string GeneralText(double value, int precision, const NumberFormat& format) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  if (value == 0) return "0";
  DecimalDigits d = DigitsOf(std::fabs(value));
  RoundTo(d, precision);
  DropTrailingZeros(d);
  const char sep = format.DecimalSeparator;
  const int e = d.exponent;
  const int count = static_cast<int>(d.digits.size());
  std::string text = value < 0 ? "-" : "";
  // Plain notation runs from 0.0001 (exponent -3) up to 15 whole digits; 0.00001 becomes 1E-5.
  if (e >= -3 && e <= 15) {
    if (e > 0) {
      text += d.digits.substr(0, e);
      // Puts back the zeros that DropTrailingZeros took from the whole part: 1200 arrives as "12"
      // with exponent 4.
      if (count < e) text.append(e - count, '0');
    } else {
      text += '0';
    }
    const int first = e > 0 ? e : 0;
    if (count > first) {
      text += sep;
      if (e < 0) text.append(-e, '0');
      text += d.digits.substr(first);
    }
  } else {
    text += d.digits[0];
    if (count > 1) text += sep + d.digits.substr(1);
    text += 'E' + std::to_string(e - 1);
  }
  return text;
}

// A thousands separator of 0 groups nothing.
std::string Grouped(const std::string& digits, char sep) {
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && sep != '\0' && (digits.size() - i) % 3 == 0) text += sep;
    text += digits[i];
  }
  return text;
}

// "%1.*n": fixed decimals, digit-grouped.
std::string FixedText(double value, int decimals, const NumberFormat& format) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  if (decimals > 18) decimals = 2;
  // From 1e18 on the whole part has more digits than the 18 scanned.
  if (std::fabs(value) >= 1e18) return GeneralText(value, kScanDigits, format);
  DecimalDigits d = DigitsOf(std::fabs(value));
  // The exponent counts the whole digits, so 12.347 with 2 decimals keeps 4 digits. It must be
  // read again afterwards, since a carry can raise it.
  RoundTo(d, d.exponent + decimals);
  const int e = d.exponent;
  auto digitAt = [&d](int i) {
    // Positions outside the stored digits read as zero, which supplies the zero after the point in
    // 0.05.
    return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0';
  };
  std::string whole;
  for (int i = 0; i < e; ++i)
    whole += digitAt(i);
  // A negative value that rounds to zero loses its sign: -0.001 with 2 decimals gives 0.00.
  std::string text = value < 0 && d.digits.find_first_not_of('0') != std::string::npos ? "-" : "";
  text += whole.empty() ? "0" : Grouped(whole, format.ThousandSeparator);
  if (decimals > 0) {
    text += format.DecimalSeparator;
    for (int i = 0; i < decimals; ++i)
      text += digitAt(e + i);
  }
  return text;
}

std::string FormatFloat(int decimals, double value, const NumberFormat& format) {
  if (decimals < 0) return GeneralText(value, kGeneralDigits, format);
  return FixedText(value, decimals, format);
}

}  // namespace

std::string FloatToText(int decimals, double value) {
  return FormatFloat(decimals, value, FormatSettings());
}

std::string FloatToStoredText(int decimals, double value) {
  return FormatFloat(decimals, value, NumberFormat{'.', '\0'});
}

int DecimalsOf(double value) {
  if (!std::isfinite(value)) return -1;
  // Beyond 2^63 a double has no fraction: trunc gives what the 64-bit cut would.
  const double fraction = std::fabs(value - std::trunc(value));
  const std::string text = FloatToText(-1, fraction);
  const size_t e = text.find('E');
  // Very small fractions come in exponent form, where the exponent gives the count: 1E-5 yields 5.
  if (e != std::string::npos) return -std::atoi(text.substr(e + 1, 5).c_str());
  // Takes off the leading zero and the separator: "0.25" gives 2, and the bare "0" of a whole
  // value gives -1.
  return static_cast<int>(text.size()) - 2;
}
