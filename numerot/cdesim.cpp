/*
 * Edits one number key by key, holding it as FSign * FValue, with an entry state in FDecimals that
 * decides what the next key does. FValue carries its own sign; FSign is -1 only while the number
 * is zero, so a minus typed before the first nonzero digit is not lost. Arithmetic ends in Init
 * and leaves a fresh value, which the next digit replaces and Backspace turns into an edited one.
 * The limits never alter the value; they are just compared with it.
 */
#include "numerot/cdesim.h"

#include <cmath>

#include "numtext/numtext.h"

namespace {

// Gives 1 for n of 0 or less, which RemoveDecimal needs when the last decimal goes.
double PowerOfTen(int n) {
  double p = 1;
  for (int i = 0; i < n; ++i)
    p *= 10;
  return p;
}

// Truncation toward zero; a value that left the double range becomes 0, so
// that editing can always go on.
double TruncatedOrZero(double x) {
  const double t = std::trunc(x);
  return std::isfinite(t) ? t : 0.0;
}

// The value rounded to decimals as FloatToText shows it; a value near the
// largest double, whose rounded text lies beyond the double range, stays as it is.
double RoundedAsShown(int decimals, double value) {
  try {
    return TextToFloat(FloatToText(decimals, value));
  } catch (const FloatOverflowError&) {
    return value;
  }
}

}  // namespace

cDesim::cDesim(int minDecimals, double value, double low, double high, int maxDecimals)
    : FMinDecimals(minDecimals), FMaxDecimals(maxDecimals), FMin(low), FMax(high) {
  Init(value);
}

void cDesim::Init(double value) {
  FValue = value;
  FDecimals = kFresh;
  FSign = 1;
}

void cDesim::InitFrom(const cDesim& other) {
  Init(other.AsFloat());
}

void cDesim::CopyValue(const cDesim& other) {
  FValue = other.AsFloat();
  FSign = 1;
}

void cDesim::SetFloat(double value) {
  // The old sign must be read before FValue is overwritten: -5 going to 0 leaves FSign at -1,
  // while a nonzero value brings its own sign.
  if (AsFloat() < 0) FSign = -1;
  FValue = value;
  if (value != 0) FSign = 1;
}

void cDesim::AddFloat(double step) {
  SetFloat(AsFloat() + step);
}

void cDesim::Clear() {
  FValue = 0;
  FSign = 1;
  FDecimals = kEmpty;
}

void cDesim::AddDigit(int digit) {
  if (FDecimals == kFresh) FValue = 0;
  if (FDecimals < kIntegerPart) FDecimals = kIntegerPart;
  const int s = FValue < 0 ? -1 : 1;
  double m = FValue < 0 ? -FValue : FValue;
  if (FDecimals < 0) {
    m = m * 10 + digit;
  } else {
    if (FDecimals >= FMaxDecimals) return;
    ++FDecimals;
    m = m + digit / PowerOfTen(FDecimals);
  }
  // With -12 and digit 3, s is -1 and m is 123, giving -123. After a minus on an empty entry,
  // digit 5 gives -5, and FSign returns to 1 so that the minus is not applied twice.
  FValue = (FSign * s) * m;
  if (m > 0) FSign = 1;
}

void cDesim::DecimalPoint() {
  if (FMaxDecimals > 0 && FDecimals < 0) FDecimals = kPointTyped;
}

bool cDesim::Backspace() {
  switch (FDecimals) {
    case kEmpty:
      if (FSign == 1) return false;
      FSign = 1;
      break;
    case kFresh:
      EditFreshValue();
      break;
    case kIntegerPart:
      RemoveIntegerDigit();
      break;
    case kPointTyped:
      FDecimals = kIntegerPart;
      break;
    default:
      RemoveDecimal();
  }
  return true;
}

// A finished value becomes an edited number rounded to the decimals it shows.
void cDesim::EditFreshValue() {
  // This keystroke drops no shown digit yet: 2.5 becomes an entry with one decimal, and the next
  // Backspace cuts it to 2.
  const int n = IMin(DecimalsOf(AsFloat()), FMaxDecimals);
  FDecimals = n;
  SetFloat(RoundedAsShown(n, AsFloat()));
}

void cDesim::RemoveIntegerDigit() {
  if (FValue == 0) {
    FSign = 1;
    FDecimals = kEmpty;
    return;
  }
  SetFloat(TruncatedOrZero(AsFloat() / 10));
  if (FValue == 0) FDecimals = kEmpty;
}

void cDesim::RemoveDecimal() {
  // 12.34 with two decimals: p is 10, 123.4 truncates to 123, and 12.3 remains.
  const double p = PowerOfTen(FDecimals - 1);
  SetFloat(TruncatedOrZero(AsFloat() * p) / p);
  --FDecimals;
}

void cDesim::Negate() {
  if (AsFloat() == 0)
    FSign = -FSign;
  else
    SetFloat(AsFloat() * -1);
}

std::string cDesim::AsText() const {
  const double value = AsFloat();
  if (IsFresh()) {
    int n = DecimalsOf(value);
    if (n < FMinDecimals) n = FMinDecimals;
    if (n > FMaxDecimals) n = FMaxDecimals;
    return FloatToText(n, value);
  }
  std::string text;
  if (FDecimals == kEmpty && value == 0)
    text = "";
  else if (FDecimals == kIntegerPart && value == 0)
    text = "0";
  else
    text = FloatToText(FDecimals, value);
  // The typed point is a literal full stop whatever the locale says.
  if (FDecimals == kPointTyped) text += '.';
  if (FSign < 0 && value == 0) text.insert(text.begin(), '-');
  return text;
}

bool cDesim::InRange() const {
  // NAN compares false with both limits, so the finite check has to reject it.
  return std::isfinite(AsFloat()) && !IsOver() && !IsUnder();
}

bool cDesim::IsOperator(char c) {
  return c == '*' || c == '+' || c == '-' || c == '/' || c == 'x';
}

void cDesim::Calculate(char op, const cDesim& a, const cDesim& b) {
  switch (op) {
    case '+':
      Add(a, b);
      break;
    case '-':
      Subtract(a, b);
      break;
    case '*':
    case 'x':
      Multiply(a, b);
      break;
    case '/':
      Divide(a, b);
      break;
    default:
      break;
  }
}

void cDesim::Add(const cDesim& a, const cDesim& b) {
  Init(a.AsFloat() + b.AsFloat());
}
void cDesim::Subtract(const cDesim& a, const cDesim& b) {
  Init(a.AsFloat() - b.AsFloat());
}
void cDesim::Multiply(const cDesim& a, const cDesim& b) {
  Init(a.AsFloat() * b.AsFloat());
}

void cDesim::Divide(const cDesim& a, const cDesim& b) {
  // An empty second operand counts as 0, so 12/ with nothing typed after it gives 12.
  Init(b.AsFloat() == 0 ? a.AsFloat() : a.AsFloat() / b.AsFloat());
}
