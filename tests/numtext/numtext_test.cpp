/*
 * Checks number conversion in both directions: text to double and int, doubles to display text and
 * to a stored form, plus token cutting and locale detection. The display conversions depend on the
 * decimal and thousands separators in force, so these tests open a SeparatorScope before
 * converting, and the same input can give different results under another scope. Tables of cases
 * go through small loops that add the input to a failure message. Round-trip tests write a value
 * and read it back, and a random-byte test checks that odd input ends in a value, the default or
 * the overflow error.
 */
#include "numtext/numtext.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

#include "support/separators.h"

namespace {

struct TextCase {
  const char* text;
  double defaultValue;
  double expected;
};

// Reads the separators in force, so the caller's SeparatorScope must still be alive when this
// runs.
void ExpectTexts(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases)
    EXPECT_DOUBLE_EQ(TextToFloatDef(c.text, c.defaultValue), c.expected)
        << "text '" << c.text << "'";
}

TEST(TextToFloatDef, PointDecimalSeparatorScansLikeVal) {
  SeparatorScope scope('.', ',');
  // The literals with \xA0 are split because a hex escape takes every hex digit after it:
  // "\xA0234" would be read as one oversized character.
  ExpectTexts({
      {"1,234.5", 0, 1234.5},  // grouping commas go
      {"12,5", 0, 125},
      {"1 234", 0, 1234},
      {"1\xA0"
       "234",
       0, 1234},
      {"", 7, 7},
      {"   ", 7, 7},
      {".", 7, 0},
      {"5.", 7, 5},
      {".5", 7, 0.5},
      {"-2.5E2", 0, -250},
      {"+3", 0, 3},
      {"5.e1", 0, 50},
      {"1e-400", 7, 0},  // underflow is zero, not an error
      // Partial values: the mantissa digits read so far, without sign or point.
      {"-", 7, 0},
      {"x5", 7, 7},
      {"E", 7, 7},
      {"e+", 7, 7},
      {"E", 0, 0},
      {"E5", 7, 0},
      {"12.5x", 7, 125},
      {"-7x", 7, 7},
      {"1E5x", 7, 1},
      {"1.5.5", 7, 15},
  });
}

// With a comma there are no partial values: one character left over gives the default, so "1,5x"
// is 7 here while "12.5x" above is 125. A sign with only a fraction is enough, as "-,5" shows, but
// a lone "," or "-" is not.
TEST(TextToFloatDef, CommaDecimalSeparatorNeedsTheWholeText) {
  SeparatorScope scope(',', '\xA0');
  ExpectTexts({
      {"1,5", 0, 1.5},
      {"1.5", 7, 7},
      {"1 234,5", 0, 1234.5},
      {"1\xA0"
       "234,5",
       0, 1234.5},
      {"-,5", 0, -0.5},
      {"5,", 0, 5},
      {"1,5E2", 0, 150},
      {"", 7, 7},
      {",", 7, 7},
      {"-", 7, 7},
      {"1,5x", 7, 7},
      {"E5", 7, 7},
      {"1E400", 7, 7},  // out of range gives the default here
  });
}

// The default is not used for overflow here, unlike the comma case above. The 400 nines show that
// overflow also wins over the partial value a stray "x" would otherwise give, and a zero mantissa
// stays zero however large its exponent.
TEST(TextToFloatDef, OverflowIsAnErrorOnlyWithPointSeparator) {
  SeparatorScope scope('.', ',');
  EXPECT_THROW(TextToFloatDef("1E400", 7), FloatOverflowError);
  EXPECT_THROW(TextToFloat("-1E400"), FloatOverflowError);
  EXPECT_THROW(TextToFloat(std::string(400, '9') + "x"), FloatOverflowError);
  EXPECT_DOUBLE_EQ(TextToFloat("0E99999999999999999999"), 0);
  try {
    TextToFloat("1E400");
    ADD_FAILURE() << "no error for 1E400";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Floating point overflow");
  }
}

// The values need at most three decimals, so the form with 3 decimals loses nothing, and 1e17 is
// still small enough to be written with grouping.
TEST(TextToFloatDef, ReadsBackWhatFloatToTextWritesInEveryLocaleForm) {
  const NumberFormat forms[] = {{'.', ','}, {',', '\xA0'}, {',', '.'}, {'.', '\''}, {',', ' '}};
  const double values[] = {0, 1234567.25, -98765.5, 0.125, 1e17};
  for (const NumberFormat& form : forms) {
    SeparatorScope scope(form.DecimalSeparator, form.ThousandSeparator);
    for (double v : values) {
      EXPECT_DOUBLE_EQ(TextToFloat(FloatToText(3, v)), v) << FloatToText(3, v);
      EXPECT_DOUBLE_EQ(TextToFloat(FloatToText(-1, v)), v) << FloatToText(-1, v);
    }
    // The largest double's 15 digits round past it, yet read back as it.
    for (double v : {DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_TRUE_MIN}) {
      // DBL_MIN needs the tolerant comparison: its 15 digits, 2.2250738585072E-308, read back
      // about three units in the last place below it. The default 7 makes a rejected text show up
      // as a mismatch.
      EXPECT_DOUBLE_EQ(TextToFloatDef(FloatToText(-1, v), 7), v) << FloatToText(-1, v);
      double stored = 0;
      EXPECT_TRUE(StoredTextToFloat(FloatToStoredText(-1, v), -1, stored));
      EXPECT_DOUBLE_EQ(stored, v) << FloatToStoredText(-1, v);
    }
  }
}

TEST(CleanNumberText, RemovesGroupingAndBlanks) {
  {
    SeparatorScope scope('.', ',');
    EXPECT_EQ(CleanNumberText(" 1,234\xA0"
                              "567.5 "),
              "1234567.5");
  }
  {
    SeparatorScope scope(',', '\xA0');
    EXPECT_EQ(CleanNumberText("1\xA0"
                              "234,5"),
              "1234,5");
    // The point stays because the no-break space is the grouping character in this scope; under
    // the first scope a comma is dropped for the same reason.
    EXPECT_EQ(CleanNumberText("1.5"), "1.5");
  }
}

// A negative decimals value selects the general form, and -2 acts like -1; zero or more asks for
// that many fixed decimals.
struct FormatCase {
  int decimals;
  double value;
  const char* expected;
};

void ExpectFormats(const std::vector<FormatCase>& cases) {
  for (const FormatCase& c : cases)
    EXPECT_EQ(FloatToText(c.decimals, c.value), c.expected)
        << "decimals " << c.decimals << " value " << c.value;
}

// Plain notation runs from 0.0001 up to 15 integer digits; outside that the exponent form takes
// over, so 0.00005 gives "5E-5" and 1e15 gives "1E15". Rounding comes first: 9999999999999999 has
// 16 digits and becomes "1E16".
TEST(FloatToText, GeneralFormHasFifteenSignificantDigits) {
  SeparatorScope scope('.', ',');
  ExpectFormats({
      {-1, 0.00005, "5E-5"},
      {-1, 2.50, "2.5"},
      {-1, 0, "0"},
      {-1, -0.0, "0"},
      {-1, 1234567, "1234567"},  // never grouped
      {-1, 123456789012345, "123456789012345"},
      {-1, 1e15, "1E15"},
      {-1, 0.0001, "0.0001"},
      {-1, 1.0 / 3, "0.333333333333333"},
      {-1, 2.0 / 3, "0.666666666666667"},  // rounded up
      {-1, 0.999999999999999999, "1"},
      {-1, 9999999999999999.0, "1E16"},
      {-1, -1.5e-10, "-1.5E-10"},
      {-1, 1e100, "1E100"},
      {-1, 1.23456789012345678e20, "1.23456789012346E20"},
      {-2, 12.5, "12.5"},
      {-1, std::numeric_limits<double>::infinity(), "INF"},
      {-1, -std::numeric_limits<double>::infinity(), "-INF"},
      {-1, std::nan(""), "NAN"},
  });
}

// Exact halves round away from zero, so 0.125 gives "0.13" and 0.5 gives "1". The minus goes only
// when every shown digit is zero: -0.0004 gives "0.000" but -0.0005 gives "-0.001". From 1e18 on,
// the decimals are ignored and an exponent is written.
TEST(FloatToText, FixedFormRoundsGroupsAndDropsTheMinusOfZero) {
  SeparatorScope scope('.', ',');
  ExpectFormats({
      {0, 100000, "100,000"},
      {2, 0.125, "0.13"},
      {0, -0.4, "0"},
      {3, -0.0004, "0.000"},
      {3, -0.0005, "-0.001"},
      {2, 1234567.891, "1,234,567.89"},
      {0, 999999.5, "1,000,000"},
      {0, 0.5, "1"},
      {1, 0.04, "0.0"},
      {2, 9.995, "9.99"},                 // the double is just below 9.995
      {20, 1.005, "1.00"},                // more than 18 decimals means 2
      {18, 0.1, "0.100000000000000006"},  // 18 significant digits, then cut
      {0, 123456789012345678.0, "123,456,789,012,345,680"},
      {0, 1e18, "1E18"},
      {2, -1.5e18, "-1.5E18"},
      {3, 1e300, "1.00000000000000005E300"},  // 18 digits of the double
  });
}

TEST(FloatToText, UsesTheLocaleSeparators) {
  SeparatorScope scope(',', '\xA0');
  ExpectFormats({
      {2, 1234.5,
       "1\xA0"
       "234,50"},
      {-1, 2.5, "2,5"},
      {-1, 1.25e-5, "1,25E-5"},
      {0, -1234567,
       "-1\xA0"
       "234\xA0"
       "567"},
  });
}

// The result -1 means no fraction to show, which also covers NaN, infinity and values too large to
// have one. The 16 for 100.1 comes from the fraction left after removing 100, about
// 0.0999999999999943, which takes 16 places at 15 significant digits.
TEST(DecimalsOf, CountsTheDecimalsTheFractionShows) {
  const std::pair<double, int> cases[] = {
      {3, -1},
      {2.5, 1},
      {12.25, 2},
      {1.1, 1},
      {100.1, 16},
      {0.0001, 4},
      {0.00002, 5},
      {0.0000125, 5},
      {-2.5, 1},
      {0, -1},
      {1e300, -1},
      {9.3e18, -1},
      {std::numeric_limits<double>::infinity(), -1},
      {std::nan(""), -1},
  };
  for (auto [value, decimals] : cases)
    EXPECT_EQ(DecimalsOf(value), decimals) << value;
  SeparatorScope comma(',', '.');
  EXPECT_EQ(DecimalsOf(12.25), 2);
}

// An empty field and an exhausted text both give the default, so the third result comes from the
// gap in ",," and the last two from the empty rest. A caller can't tell these apart by the result
// alone.
TEST(NextToken, CutsFieldsOffTheFront) {
  std::string text = "10,20,,30";
  const char* expected[] = {"10", "20", "d", "30", "d", "d"};
  for (const char* e : expected)
    EXPECT_EQ(NextToken(text, ",", "d"), e);
  EXPECT_EQ(text, "");

  // The separators form a set: either character cuts, whatever its order in the argument.
  text = "a;b,c";
  EXPECT_EQ(NextToken(text, ",;", ""), "a");
  EXPECT_EQ(NextToken(text, ";,", ""), "b");
  EXPECT_EQ(text, "c");

  // Without separators the whole text is one token.
  text = "a,b";
  EXPECT_EQ(NextToken(text, "", "d"), "a,b");
  EXPECT_EQ(text, "");
  EXPECT_EQ(NextToken(text, "", "d"), "d");
}

// Hex text may fill all 32 bits, so "$FFFFFFFF" wraps to -1, while decimal text must fit the
// signed range and 2147483648 gives the default. Leading blanks are accepted, trailing ones are
// not, and a minus can't precede a hex prefix.
TEST(NextIntToken, ConvertsLikeStrToIntDef) {
  const std::pair<const char*, int> cases[] = {
      {"12x", -9},
      {"3.5", -9},
      {"$FF", 255},
      {"xff", 255},
      {"X10", 16},
      {"0X1F", 31},
      {"0xaBc", 2748},
      {"  42", 42},
      {"+7", 7},
      {"-2147483648", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"2147483648", -9},
      {"-2147483649", -9},
      {"$FFFFFFFF", -1},
      {"$100000000", -9},
      {"$", -9},
      {"0x", -9},
      {"", -9},
      {"42 ", -9},
      {"-$FF", -9},
      {"0", 0},
      {"007", 7},
      {"-", -9},
  };
  for (auto [token, value] : cases) {
    // The appended field proves that the token and its separator are consumed even when the
    // conversion falls back to the default.
    std::string text = std::string(token) + ",rest";
    EXPECT_EQ(NextIntToken(text, ",", -9), value) << token;
    EXPECT_EQ(text, "rest");
  }
}

TEST(StrToInt, ReportsTheTextThatIsNotAnInteger) {
  EXPECT_EQ(StrToInt("$0d"), 13);
  try {
    StrToInt("$5 ");
    FAIL() << "no error";
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "'$5 ' is not a valid integer value");
  }
}

// The inputs are UTF-8. Both the no-break space and the narrow one become the single byte \xA0;
// other multi-byte texts fall back to the defaults. A missing grouping text gives '.' when the
// decimal is ',', which keeps the two separators different.
TEST(FormatFromLocaleTexts, TakesOneByteSeparatorsAndNoBreakSpaces) {
  struct Case {
    const char* radix;
    const char* thousands;
    char decimal, grouping;
  } cases[] = {
      {".", ",", '.', ','},
      {",", ".", ',', '.'},
      {",", "\xC2\xA0", ',', '\xA0'},
      {",", "\xE2\x80\xAF", ',', '\xA0'},
      {"", "", '.', ','},
      {",", "", ',', '.'},
      {".", "", '.', ','},
      {"\xD9\xAB", "x\xD9", '.', ','},
  };
  for (const Case& c : cases) {
    const NumberFormat f = FormatFromLocaleTexts(c.radix, c.thousands);
    EXPECT_EQ(f.DecimalSeparator, c.decimal) << c.radix;
    EXPECT_EQ(f.ThousandSeparator, c.grouping) << c.thousands;
  }
}

TEST(FormatFromLocale, CLocaleGivesTheDefaults) {
  // Starting from 'x' and 'y' means the defaults can only appear if loading really sets them.
  SeparatorScope scope('x', 'y');
  setenv("LC_ALL", "C", 1);
  LoadFormatSettingsFromLocale();
  unsetenv("LC_ALL");
  EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
  EXPECT_EQ(FormatSettings().ThousandSeparator, ',');
}

// Any byte text gives a value or the default; the overflow error is the one exception.
TEST(NumberText, ArbitraryBytesNeverFail) {
  // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
  std::mt19937 random(1234);
  const std::string alphabet = "0123456789.,+-eExX$ \xA0\x01\xFF";
  for (char decimal : {'.', ','}) {
    SeparatorScope scope(decimal, decimal == '.' ? ',' : '\xA0');
    for (int n = 0; n < 20000; ++n) {
      std::string text;
      const int length = random() % 12;
      // About three bytes in four come from characters that matter to the parsers, which reaches
      // deeper paths than purely random bytes would.
      for (int i = 0; i < length; ++i)
        text += random() % 4 ? alphabet[random() % alphabet.size()] : char(random() % 256);
      try {
        (void)TextToFloatDef(text, 7);
      } catch (const FloatOverflowError&) {
      }
      // This ends only if each call shortens the text; a token that was not consumed would hang
      // the test.
      std::string rest = text;
      while (!rest.empty())
        (void)NextIntToken(rest, ",$", 0);
      rest = text;
      (void)NextToken(rest, "", "");
    }
  }
}

TEST(IMaxIMin, GiveTheLargerAndTheSmaller) {
  EXPECT_EQ(IMax(3, -4), 3);
  EXPECT_EQ(IMin(3, -4), -4);
  EXPECT_EQ(IMax(5, 5), 5);
  EXPECT_EQ(IMin(INT32_MIN, 0), INT32_MIN);
}

// The first and third forms swap their separators, so the same text can mean different numbers
// depending on who wrote it.
const NumberFormat kLocaleForms[] = {
    {'.', ','}, {',', '\xA0'}, {',', '.'}, {'.', '\''}, {',', ' '}};

TEST(StoredText, IsTheSameInEveryLocale) {
  const FormatCase cases[] = {
      {0, 19200, "19200"}, {2, 1234.5, "1234.50"}, {-1, 0.125, "0.125"},           {0, -2.7, "-3"},
      {0, 1e20, "1E20"},   {-1, 1.5e-5, "1.5E-5"}, {3, 1234567.25, "1234567.250"},
  };
  for (const NumberFormat& form : kLocaleForms) {
    SeparatorScope scope(form.DecimalSeparator, form.ThousandSeparator);
    for (const FormatCase& c : cases) {
      EXPECT_EQ(FloatToStoredText(c.decimals, c.value), c.expected);
      double back = 0, canonical = 0;
      const std::string text = c.expected;
      // std::from_chars ignores the locale, which makes it an independent reference. The
      // comparison is with the text's value, not c.value, because -2.7 is stored as "-3".
      std::from_chars(text.data(), text.data() + text.size(), canonical);
      EXPECT_TRUE(StoredTextToFloat(text, c.decimals, back)) << text;
      EXPECT_EQ(back, canonical) << text;
    }
  }
}

// Earlier files hold FloatToText's grouped text of whatever locale wrote them:
// under every other locale it reads as the value the stored form gives.
TEST(StoredText, ReadsTheGroupedTextOfEveryLocale) {
  // 1234 with 0 decimals and 1.234 with 3 decimals can both be written "1,234", by different
  // locales; only the decimals passed to the reader tell them apart.
  const double values[] = {0, 19200, 1234567.25, -98765.5, 0.125, 1234, 1.234, 1e17, 1.5e20};
  for (const NumberFormat& writer : kLocaleForms) {
    for (int decimals : {0, 1, 2, 3, -1}) {
      for (double v : values) {
        std::string written, stored;
        {
          SeparatorScope scope(writer.DecimalSeparator, writer.ThousandSeparator);
          written = FloatToText(decimals, v);
          stored = FloatToStoredText(decimals, v);
        }
        // The reference is the stored text read back rather than v, since few decimals round the
        // value: 1.234 with 0 decimals is 1 in both forms.
        double expected = 0, read = 0;
        ASSERT_TRUE(StoredTextToFloat(stored, decimals, expected)) << stored;
        EXPECT_TRUE(StoredTextToFloat(written, decimals, read)) << written;
        EXPECT_EQ(read, expected) << "'" << written << "' with " << decimals << " decimals";
      }
    }
  }
}

// A lone point or comma before three digits groups thousands unless three decimals are expected:
// "1,234" is 1234 with 1 decimal and 1.234 with 3. When both occur, the last is the decimal
// separator. Just above DBL_MAX, its own 15-digit rounding is accepted in any spelling, but the
// next 15-digit number up is refused.
TEST(StoredText, HandWrittenAndForeignText) {
  const struct {
    const char* text;
    int decimals;
    bool read;
    double value;
  } cases[] = {
      {"19,200", 0, true, 19200},
      {"19.200", 0, true, 19200},
      {"2.5", 0, true, 2.5},
      {"2,5", 0, true, 2.5},
      {"1,234", 1, true, 1234},
      {"1,234", 3, true, 1.234},
      {" -7 ", 0, true, -7},
      {"+5", 0, true, 5},
      {".5", 0, true, 0.5},
      {"5.", 0, true, 5},
      {"1,234.5", 0, true, 1234.5},
      {"1.234,5", 0, true, 1234.5},
      {"1,2,3", 0, false, 0},
      {"1,234,5", 0, false, 0},
      {"1.2.3", 2, false, 0},
      {"abc", 0, false, 0},
      {"", 0, false, 0},
      {"-", 0, false, 0},
      {"12x", 0, false, 0},
      {"1E", 0, false, 0},
      {"1E400", 0, false, 0},
      {"-1.79769313486232E308", -1, true, -DBL_MAX},
      {"0.0179769313486232E310", -1, true, DBL_MAX},
      {"1.79769313486233E308", -1, false, 0},
      {"NAN", 0, false, 0},
      {"INF", 0, false, 0},
      // A blank or an apostrophe only groups thousands.
      {"1 234,50", 2, true, 1234.5},
      {"1'234'567", 0, true, 1234567},
      {"1 2 3", 0, false, 0},
      {"- 7", 0, false, 0},
      {"1e 5", 0, false, 0},
      {"12 34", 0, false, 0},
      {"1 234", -1, true, 1234},
      {"7'", 0, false, 0},
      {"1 ,5", 1, false, 0},
  };
  for (const auto& c : cases) {
    double value = -1;
    EXPECT_EQ(StoredTextToFloat(c.text, c.decimals, value), c.read) << c.text;
    if (c.read) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
