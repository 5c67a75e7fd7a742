// The keypad register: whatever keys are pressed, the text shown is the
// value held, to the decimals it shows.
#include <cmath>

#include "fuzz/fuzzinput.h"
#include "numerot/cdesim.h"
#include "numtext/numtext.h"

namespace {

// Texts still being typed (nothing, or a lone minus) have no number to compare, and values that
// are not finite or reach 1e15 are left out.
void CheckShown(const cDesim& r) {
  const std::string text = r.AsText();
  const double value = r.AsFloat();
  if (text.empty() || text == "-" || !std::isfinite(value) || std::fabs(value) >= 1e15) return;
  double shown = 0;
  try {
    // A point just typed has no digits after it yet, so "12." is read as 12.
    shown = TextToFloat(text.back() == '.' ? text.substr(0, text.size() - 1) : text);
  } catch (const FloatOverflowError&) {
    Require(false, "'" + text + "' overflows");
  }
  const size_t point = text.find('.');
  const int decimals = point == std::string::npos ? 0 : int(text.size() - point - 1);
  // Allows half a unit of the last decimal shown, plus a relative share for the rounding of
  // doubles: "1.25" may stand for values within about 0.005 of it.
  Require(std::fabs(shown - value) <= 0.5 * std::pow(10.0, -decimals) + std::fabs(value) * 1e-14,
          "'" + text + "' shows another value than " + FloatToText(-1, value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  // CheckShown looks for '.' as the decimal point, so the separators are fixed before a register
  // is made.
  FormatSettings() = {'.', ','};
  const int minDecimals = in.Int(0, 4);
  const int maxDecimals = in.Int(minDecimals, 8);
  cDesim a(minDecimals, in.Double(), -1e6, 1e6, maxDecimals);
  cDesim b(0, in.Int(-99999, 99999), -1e300, 1e300, 6);
  while (!in.Empty()) {
    const uint8_t key = in.Byte();
    if (key < 100) {
      a.AddDigit(key % 10);
    } else if (key < 120) {
      a.DecimalPoint();
    } else if (key < 150) {
      (void)a.Backspace();
    } else if (key < 170) {
      a.Negate();
    } else if (key < 180) {
      a.Clear();
    } else if (key < 200) {
      // The remainder runs from 0 to 5, one for each character: key 180 gives '+', key 185 '?'.
      a.Calculate("+-*/x?"[key % 6], a, b);
    } else if (key < 210) {
      b.CopyValue(a);
    } else if (key < 220) {
      // Eighths are exact in binary, so the sum adds up to three decimals without an error of its
      // own.
      a.AddFloat(in.Int(-1000, 1000) / 8.0);
    } else {
      a.Init(in.Double());
    }
    (void)a.InRange();
    CheckShown(a);
  }
  return 0;
}
