#include <cmath>

#include "numtext/canonical.h"
#include "numtext/numtext.h"

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The parts of a number text: mantissa digits around the decimal separator
// and exponent digits.
struct NumberParts {
  bool negative = false;
  std::string whole, fraction, exponent;
  bool negativeExponent = false;

  double Value() const {
    std::string text = (negative ? "-" : "") + whole + "." + fraction;
    if (whole.empty() && fraction.empty()) return 0.0;
    if (!exponent.empty()) text += (negativeExponent ? "e-" : "e") + exponent;
    return ConvertCanonical(text);
  }
};

// Reads digits from text[i] on into out.
void TakeDigits(const std::string& text, size_t& i, std::string& out) {
  while (i < text.size() && IsDigit(text[i]))
    out += text[i++];
}

// An 'E' or 'e' with an optional sign and at least one digit; false when the
// digits are missing.
bool TakeExponent(const std::string& text, size_t& i, NumberParts& parts) {
  ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    parts.negativeExponent = text[i++] == '-';
  TakeDigits(text, i, parts.exponent);
  return !parts.exponent.empty();
}

bool IsExponentMark(const std::string& text, size_t i) {
  return i < text.size() && (text[i] == 'E' || text[i] == 'e');
}

struct ScanResult {
  double value;
  size_t errorPosition;  // 1-based; 0 for success
};

// Reads a '.'-decimal text as the run-time library's Val does. On failure the
// value is the mantissa digits read so far as one whole number.
ScanResult ScanPointNumber(const std::string& text) {
  NumberParts parts;
  size_t i = 0;
  auto fail = [&](size_t at) {
    NumberParts digitsOnly;
    digitsOnly.whole = parts.whole + parts.fraction;
    return ScanResult{digitsOnly.Value(), at + 1};
  };
  while (i < text.size() && text[i] == ' ')
    ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) parts.negative = text[i++] == '-';
  if (i >= text.size()) return fail(i);
  TakeDigits(text, i, parts.whole);
  if (i < text.size() && text[i] == '.') {
    ++i;
    TakeDigits(text, i, parts.fraction);
  }
  if (IsExponentMark(text, i) && !TakeExponent(text, i, parts)) return fail(i);
  if (i < text.size()) return fail(i);
  return ScanResult{parts.Value(), 0};
}

// ',' as decimal separator: the whole text must be a number, else no value.
bool ScanCommaNumber(const std::string& text, double& value) {
  NumberParts parts;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ')
    ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) parts.negative = text[i++] == '-';
  TakeDigits(text, i, parts.whole);
  if (i < text.size() && text[i] == ',') {
    ++i;
    TakeDigits(text, i, parts.fraction);
  }
  if (parts.whole.empty() && parts.fraction.empty()) return false;
  if (IsExponentMark(text, i) && !TakeExponent(text, i, parts)) return false;
  while (i < text.size() && text[i] == ' ')
    ++i;
  if (i < text.size()) return false;
  value = parts.Value();
  return std::isfinite(value);
}

double Checked(double value) {
  if (std::isinf(value)) throw FloatOverflowError();
  return value == 0 ? 0.0 : value;
}

}  // namespace

double TextToFloatDef(const std::string& text, double defaultValue) {
  const std::string clean = CleanNumberText(text);
  if (FormatSettings().DecimalSeparator == ',') {
    double value = 0;
    return ScanCommaNumber(clean, value) ? value : defaultValue;
  }
  const ScanResult scan = ScanPointNumber(clean);
  if (scan.errorPosition == 1) return defaultValue;
  const double value = Checked(scan.value);
  if (scan.errorPosition == 0) return value;
  const bool startsWithExponent = clean[0] == 'E' || clean[0] == 'e';
  if (value == 0 && defaultValue != 0 && startsWithExponent) return defaultValue;
  return value;
}

double TextToFloat(const std::string& text) {
  return TextToFloatDef(text, 0);
}
