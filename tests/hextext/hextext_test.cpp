/*
 * Checks that a byte becomes two upper-case hex digits and that a dump spends three characters on
 * each byte, the digits and a blank.
 */
#include "hextext/hextext.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteToHex, TwoUpperCaseDigits) {
  const std::pair<unsigned char, const char*> cases[] = {{0, "00"},  {10, "0A"},  {15, "0F"},
                                                         {16, "10"}, {171, "AB"}, {255, "FF"}};
  for (auto [byte, text] : cases)
    EXPECT_EQ(ByteToHex(byte), text);
}

TEST(HexDump, EachByteAndABlank) {
  EXPECT_EQ(HexDump(""), "");
  EXPECT_EQ(HexDump("\r\n"), "0D 0A ");
  // The explicit length 3 takes the zero byte into the view; without it the text would end there.
  EXPECT_EQ(HexDump(std::string_view("0\0\xff", 3)), "30 00 FF ");
  std::string all;
  for (int i = 0; i < 255; ++i)
    all += char(i);
  const std::string dump = HexDump(all);
  ASSERT_EQ(dump.size(), 765u);
  EXPECT_EQ(dump.substr(3 * 171, 3), "AB ");
  std::string appended = "x";
  AppendHexDump(appended, "\x01");
  EXPECT_EQ(appended, "x01 ");
}

}  // namespace
