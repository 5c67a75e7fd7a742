#pragma once
// One register of the keypad calculator: a number typed one key at a time,
// with how far its typing has come, its rendering and its range check.

#include <string>

class cDesim {
 public:
  // Entry states held in FDecimals; n >= 1 means n decimals typed.
  static constexpr int kFresh = -3;
  static constexpr int kEmpty = -2;
  static constexpr int kIntegerPart = -1;
  static constexpr int kPointTyped = 0;

  // Starts fresh with value; limits and decimals as given.
  cDesim(int minDecimals, double value, double low, double high, int maxDecimals);

  void Init(double value);              // a fresh value
  void InitFrom(const cDesim& other);   // Init(other.AsFloat())
  void CopyValue(const cDesim& other);  // the other's value; the entry state stays
  void SetFloat(double value);          // the value; a pending minus survives a 0
  void AddFloat(double step);           // SetFloat(AsFloat() + step)
  void Clear();                         // empty: nothing typed yet

  void AddDigit(int digit);
  void DecimalPoint();
  bool Backspace();  // false when there was nothing to remove
  void Negate();     // the sign-change key

  double AsFloat() const { return FSign * FValue; }
  std::string AsText() const;  // the text the keypad shows
  int EntryState() const { return FDecimals; }

  bool IsFresh() const { return FDecimals == kFresh; }
  bool IsOver() const { return AsFloat() > FMax; }
  bool IsUnder() const { return AsFloat() < FMin; }
  // A value that is not a finite number (INF, or NAN from INF x 0) is never in range.
  bool InRange() const;
  void NoMax() { FMax = 1e300; }
  void NoMin() { FMin = -1e300; }

  // '*', '+', '-', '/' and 'x'.
  static bool IsOperator(char c);
  // The register := a op b as a fresh value; other characters change nothing.
  void Calculate(char op, const cDesim& a, const cDesim& b);
  void Add(const cDesim& a, const cDesim& b);
  void Subtract(const cDesim& a, const cDesim& b);
  void Multiply(const cDesim& a, const cDesim& b);
  void Divide(const cDesim& a, const cDesim& b);  // a when b is 0

 private:
  void RemoveIntegerDigit();
  void RemoveDecimal();
  void EditFreshValue();

  double FValue;
  int FDecimals;
  int FSign;
  int FMinDecimals;
  int FMaxDecimals;
  double FMin;
  double FMax;
};
