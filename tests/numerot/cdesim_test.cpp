/*
 * Plays keys into cDesim registers and checks the text, value and entry state they leave. Press
 * turns a character into the matching call, Entry builds a register with wide limits, and Typed
 * runs a whole key string on a copy. A register starts fresh, moves into typed states as keys
 * arrive, and can end up empty. Tests that compare grouped or decimal text first fix the
 * separators with a SeparatorScope. The later tests cover arithmetic, limits and values at or
 * beyond the double range.
 */
#include "numerot/cdesim.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "support/separators.h"

namespace {

// Keys: a digit, '.' the decimal point, 'B' backspace, 'N' the sign change,
// '+'/'-' a step of one.
bool Press(cDesim& r, char key) {
  // Only the backspace branch passes on a result of its own; the other keys report true even if
  // the register ignores them.
  if (key >= '0' && key <= '9')
    r.AddDigit(key - '0');
  else if (key == '.')
    r.DecimalPoint();
  else if (key == 'B')
    return r.Backspace();
  else if (key == 'N')
    r.Negate();
  else if (key == '+')
    r.AddFloat(1);
  else if (key == '-')
    r.AddFloat(-1);
  return true;
}

// The limits sit between the value and maxDecimals in the constructor. They do not clamp: later
// tests start from 1e300 or INF and still find that value in the register.
cDesim Entry(double value, int minDecimals = 0, int maxDecimals = 6) {
  return cDesim(minDecimals, value, -1e9, 1e9, maxDecimals);
}

// Applies keys and checks the text after the last one.
std::string Typed(cDesim r, const std::string& keys) {
  // The register comes in by value, so a caller can type several strings from the same starting
  // state.
  for (char k : keys)
    Press(r, k);
  return r.AsText();
}

TEST(cDesim, KeySequenceTable) {
  SeparatorScope scope('.', ',');
  // Rows build on each other: one register goes through the whole table, and each text is what the
  // previous rows left plus one key. Typed decimals are counted, so 12.05 goes back to "12.0" and
  // then "12.", not straight to "12".
  struct Step {
    char key;
    const char* text;
    bool result;
    double value;
  } steps[] = {
      {'1', "1", true, 1},     {'2', "12", true, 12},       {'.', "12.", true, 12},
      {'0', "12.0", true, 12}, {'5', "12.05", true, 12.05}, {'B', "12.0", true, 12},
      {'B', "12.", true, 12},  {'B', "12", true, 12},       {'B', "1", true, 1},
      {'B', "", true, 0},      {'B', "", false, 0},         {'N', "-", true, 0},
      {'0', "-0", true, 0},    {'5', "-5", true, -5},       {'3', "-53", true, -53},
      {'B', "-5", true, -5},   {'B', "-", true, 0},         {'B', "", true, 0},
  };
  // Starting from a fresh 7, the first digit replaces the number: '1' gives "1", not "71".
  cDesim r = Entry(7);
  EXPECT_EQ(r.AsText(), "7");
  for (const Step& s : steps) {
    EXPECT_EQ(Press(r, s.key), s.result) << "key " << s.key;
    EXPECT_EQ(r.AsText(), s.text) << "key " << s.key;
    EXPECT_DOUBLE_EQ(r.AsFloat(), s.value) << "key " << s.key;
  }
  EXPECT_EQ(r.EntryState(), cDesim::kEmpty);
}

TEST(cDesim, TypingEdgeCases) {
  SeparatorScope scope('.', ',');
  // The first backspace on a fresh value only opens it for editing and removes no digit, so 12
  // stays "12" and -5 needs two to lose its 5. A point on a fresh 2.5 shows "3." because no
  // decimals are shown yet, but the value is still 2.5, so a following 1 gives 2.5 + 0.1 = 2.6.
  struct Case {
    double start;
    int minDecimals, maxDecimals;
    const char* keys;
    const char* text;
  } cases[] = {
      {0, 0, 6, "1234", "1234"},  // general form while the integer part is typed
      {0, 0, 6, "1234.", "1,234."},
      {0, 0, 6, "1234.5", "1,234.5"},
      {0, 0, 6, "1.1234567", "1.123456"},  // a seventh decimal is ignored
      {0, 0, 0, "12.3", "123"},            // no point without decimals
      {0, 0, 6, "0B", ""},
      {0, 0, 6, "N0B", ""},
      {0, 0, 6, "N", "0"},    // a fresh zero shows no minus...
      {0, 0, 6, "N7", "-7"},  // ...but the next digit comes out negative
      {2.5, 0, 6, "N", "-2.5"},
      {12, 0, 6, "B", "12"},
      {2.5, 0, 6, "B", "2.5"},
      {12.345, 0, 6, "B", "12.345000"},
      {2.5, 0, 6, ".", "3."},
      {2.5, 0, 6, ".1", "2.6"},
      {3, 2, 2, "", "3.00"},
      {1234.5, 0, 6, "", "1,234.5"},
      {0.5, 0, 6, "-", "-0.5"},
      {0, 0, 6, "..5", "0.5"},
      {-5, 0, 6, "BB", "-"},  // a fresh -5: edited, then its digit goes; the minus stays pending
  };
  for (const Case& c : cases)
    EXPECT_EQ(Typed(cDesim(c.minDecimals, c.start, -1e9, 1e9, c.maxDecimals), c.keys), c.text)
        << c.start << " keys '" << c.keys << "'";
}

TEST(cDesim, FreshStateAndSteps) {
  SeparatorScope scope('.', ',');
  cDesim third(0, 1.0 / 3, 0, 1, 3);
  EXPECT_EQ(third.AsText(), "0.333");

  cDesim r = Entry(5);
  // A step on an emptied register counts from 0 and shows "1", yet the state stays empty; a step
  // on a fresh register leaves it fresh.
  r.Clear();
  r.AddFloat(1);
  EXPECT_EQ(r.AsText(), "1");
  EXPECT_EQ(r.EntryState(), cDesim::kEmpty);

  cDesim half = Entry(0.5);
  half.AddFloat(-1);
  EXPECT_TRUE(half.IsFresh());
  EXPECT_EQ(half.AsText(), "-0.5");

  cDesim typed = Entry(0);
  Press(typed, '4');
  // SetFloat changes the value but not the entry state, so the register still counts as being
  // typed.
  typed.SetFloat(0);
  EXPECT_EQ(typed.EntryState(), cDesim::kIntegerPart);
  cDesim negative = Entry(-3);
  negative.SetFloat(0);  // a minus stays pending when the old value was negative
  EXPECT_EQ(Typed(negative, "2"), "-2");
}

TEST(cDesim, PointIsALiteralFullStopWithCommaDecimals) {
  SeparatorScope scope(',', '\xA0');
  cDesim r = Entry(0);
  EXPECT_EQ(Typed(r, "12."), "12.");
  EXPECT_EQ(Typed(r, "12.5"), "12,5");
  // The literal is split because a hex escape takes as many hex digits as follow; unsplit, the 234
  // would become part of \xA0.
  EXPECT_EQ(Typed(r, "1234.56"),
            "1\xA0"
            "234,56");
}

TEST(cDesim, CalculateAndDivisionByZero) {
  const cDesim a = Entry(6), b = Entry(3), zero = Entry(0);
  cDesim r = Entry(99);
  // Division by zero gives back the left operand, here 6, instead of INF.
  const std::tuple<char, const cDesim*, double> cases[] = {
      {'+', &b, 9}, {'-', &b, 3}, {'*', &b, 18}, {'x', &b, 18}, {'/', &b, 2}, {'/', &zero, 6}};
  for (auto [op, operand, result] : cases) {
    r.Clear();
    r.Calculate(op, a, *operand);
    EXPECT_DOUBLE_EQ(r.AsFloat(), result) << op;
    EXPECT_TRUE(r.IsFresh()) << op;
  }
  r.Clear();
  // The register was cleared just before, so a state that is still empty shows that an unknown
  // operator stored no result. Capital X is not an operator, only the small x.
  for (char other : {'X', '=', ' ', '%'}) {
    r.Calculate(other, a, b);
    EXPECT_EQ(r.EntryState(), cDesim::kEmpty) << other;
  }
  for (char c : std::string("*+-/x"))
    EXPECT_TRUE(cDesim::IsOperator(c)) << c;
  for (char c : std::string("X= %.0"))
    EXPECT_FALSE(cDesim::IsOperator(c)) << c;
}

TEST(cDesim, CopyValueKeepsTheEntryStateAndInitFromMakesFresh) {
  cDesim typed = Entry(0), source = Entry(-4.5);
  Press(typed, '1');
  typed.CopyValue(source);
  EXPECT_EQ(typed.EntryState(), cDesim::kIntegerPart);
  EXPECT_DOUBLE_EQ(typed.AsFloat(), -4.5);
  typed.InitFrom(source);
  EXPECT_TRUE(typed.IsFresh());
}

TEST(cDesim, RangeChecksAndLiftedLimits) {
  cDesim r(0, 10, 1, 10, 2);
  EXPECT_TRUE(r.InRange());
  r.Init(1);
  EXPECT_TRUE(r.InRange());
  r.Init(10.5);
  EXPECT_TRUE(r.IsOver());
  r.NoMax();
  EXPECT_FALSE(r.IsOver());
  // Lifting the maximum let 10.5 through, but 2e300 is over all the same.
  r.Init(2e300);
  EXPECT_TRUE(r.IsOver());
  r.Init(0.5);
  EXPECT_TRUE(r.IsUnder());
  r.NoMin();
  EXPECT_TRUE(r.InRange());
}

// INF (310 nines) and NAN (INF x 0) pass neither limit test, lifted or not.
TEST(cDesim, ANumberThatIsNotFiniteIsNeverInRange) {
  cDesim nines(0, 0, 1, 99, 6);
  // The largest double is about 1.8e308, a number of 309 digits, so 310 nines overflow to INF.
  for (int i = 0; i < 310; ++i)
    nines.AddDigit(9);
  cDesim zero(0, 0, 1, 99, 6), result(0, 0, 1, 99, 0);
  result.Multiply(nines, zero);
  ASSERT_TRUE(std::isnan(result.AsFloat()));
  const struct {
    const char* name;
    double value;
  } cases[] = {{"INF", nines.AsFloat()}, {"-INF", -INFINITY}, {"NAN", result.AsFloat()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cDesim r(0, c.value, 1, 99, 0);
    EXPECT_FALSE(r.InRange());
    r.NoMax();
    r.NoMin();
    // Comparisons with NAN are false, so a test that only asks whether a value is under or over
    // would let NAN through.
    EXPECT_FALSE(r.InRange());
  }
}

// Rounding the largest doubles to the decimals they show goes beyond the
// double range; backspace keeps the value instead of failing.
TEST(cDesim, BackspaceOnTheLargestDoublesNeverFails) {
  for (double start : {DBL_MAX, -DBL_MAX, std::nextafter(DBL_MAX, 0.0)}) {
    SCOPED_TRACE(start);
    cDesim r = Entry(start);
    EXPECT_TRUE(r.Backspace());
    EXPECT_EQ(r.EntryState(), cDesim::kIntegerPart);
    EXPECT_TRUE(std::isfinite(r.AsFloat()));
    // The ratio is compared, not the difference: neighbouring doubles of this size lie about 2e292
    // apart, so no small absolute tolerance would fit.
    EXPECT_NEAR(r.AsFloat() / start, 1, 1e-14);
  }
}

// Huge values, values beyond the double range and any key order end without a fault.
TEST(cDesim, ArbitraryKeysOnHugeValuesStayDefined) {
  const std::string keys = "0123456789.BN+-";
  // The fixed seed gives the same key sequence in each run, so a failure can be repeated.
  std::mt19937 random(42);
  const double starts[] = {0, 9.3e18, -1e300, 1e308, INFINITY, -INFINITY, NAN, 12.345};
  for (double start : starts) {
    cDesim r = Entry(start);
    cDesim other = Entry(1e308);
    for (int n = 0; n < 3000; ++n) {
      // There are 15 keys, so picks 0 to 14 are keys, 15 multiplies by 1e308 and 16 divides by it.
      const int pick = random() % (keys.size() + 2);
      if (pick == int(keys.size()))
        r.Multiply(r, other);
      else if (pick == int(keys.size()) + 1)
        r.Divide(r, other);
      else
        Press(r, keys[pick]);
      (void)r.AsText();
      (void)r.InRange();
    }
  }
  cDesim big = Entry(1e300);
  EXPECT_TRUE(Press(big, 'B'));
  EXPECT_FALSE(big.AsText().empty());
}

}  // namespace
