// Number text: every finite value's text reads back as that value (the
// general form also as the same text) in each locale's separators, and any
// text gives a value, the default or the overflow error.
#include <cfloat>
#include <cmath>
#include <limits>

#include "fuzz/fuzzinput.h"
#include "numtext/numtext.h"

namespace {

const NumberFormat kForms[] = {{'.', ','}, {',', '\xA0'}, {',', '.'}, {'.', '\''}, {',', ' '}};

double ReadBack(const std::string& text) {
  try {
    return TextToFloatDef(text, std::numeric_limits<double>::quiet_NaN());
  } catch (const FloatOverflowError&) {
    Require(false, "overflow reading back '" + Escaped(text) + "'");
  }
  return 0;
}

void CheckValueText(double value, int decimals) {
  if (!std::isfinite(value)) return;
  const std::string text = FloatToText(decimals, value);
  const double back = ReadBack(text);
  Require(std::isfinite(back), "'" + Escaped(text) + "' does not read back");
  if (decimals < 0) {
    Require(std::fabs(back - value) <= std::fabs(value) * 1e-14 + DBL_TRUE_MIN,
            "'" + text + "' reads back far from the value");
    Require(FloatToText(-1, back) == text, "'" + text + "' reads back as another text");
  } else {
    // Fixed decimals: the value's 18 significant digits rounded to the
    // decimals, read back to the nearest double.
    Require(std::fabs(back - value) <=
                0.5 * std::pow(10.0, -decimals) * (1 + 1e-9) + std::fabs(value) * 1e-15,
            "'" + text + "' reads back far from the value");
  }
  (void)DecimalsOf(value);
}

void CheckAnyText(const std::string& text) {
  try {
    const double value = TextToFloatDef(text, 7);
    if (std::isfinite(value)) CheckValueText(value, -1);
  } catch (const FloatOverflowError&) {
  }
  int integer = 0;
  if (TryStrToInt(text, integer)) {
    Require(StrToInt(std::to_string(integer)) == integer, "integer text does not read back");
  }
  std::string rest = text;
  while (!rest.empty()) {
    const size_t before = rest.size();
    (void)NextIntToken(rest, ",;$", 0);
    Require(rest.size() < before, "NextIntToken took nothing");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  FormatSettings() = kForms[in.Byte() % std::size(kForms)];
  const int decimals = in.Int(-1, 18);
  CheckValueText(in.Double(), decimals);
  CheckAnyText(in.Rest());
  return 0;
}
