/*
 * Checks which INI texts ReadPlainNumber accepts, by writing each to a temporary file and reading
 * it with a range and a fallback.
 */
#include "kinicomp/ininumber.h"

#include <gtest/gtest.h>

#include "kinicomp/inifixture.h"

namespace {

using IniNumber = IniFixture;

// Only the plain form the program writes is a number; anything else keeps the fallback.
TEST_F(IniNumber, ReadsOnlyPlainDecimalText) {
  // No text here spells -9, so that result means the fallback. 99999 is plain but beyond the limit
  // of 60000.
  const std::pair<const char*, double> cases[] = {
      {"2.5", 2.5},  {"60000", 60000}, {"0", 0},      {"0.000", 0},   {"-1.5", -1.5}, {"007", 7},
      {"6e4", -9},   {"1E3", -9},      {"-0", -9},    {"-0.0", -9},   {"+5", -9},     {".5", -9},
      {"5.", -9},    {"inf", -9},      {"nan", -9},   {"0x10", -9},   {"", -9},       {"-", -9},
      {"1.2.3", -9}, {"1,5", -9},      {"99999", -9}, {"-99999", -9},
  };
  for (const auto& [text, value] : cases) {
    Write("S", "K", text);
    TIniFile ini(Ini());
    EXPECT_EQ(ReadPlainNumber(ini, "S", "K", -60000.0, 60000.0, -9.0), value) << text;
  }
  Write("S", "K", "-0");
  TIniFile ini(Ini());
  // Zero lies within 0 to 10, so getting 3 shows the sign is refused, not the range.
  EXPECT_EQ(ReadPlainNumber(ini, "S", "K", 0, 10, 3), 3);
}

}  // namespace
