/*
 * Checks how typed text becomes the bytes to send, either as hex pairs or as plain text. Both
 * conversions cut at 255 bytes, and a bad hex pair throws instead of giving part of the bytes.
 */
#include "app/sendtext.h"

#include <gtest/gtest.h>

#include "numtext/numtext.h"

namespace {

TEST(HexToSend, ReadsPairsBetweenSeparators) {
  const std::pair<std::string, std::string> cases[] = {
      {"0d 0a", "\r\n"}, {"0d0a", "\r\n"},         {"$0d,$0a", "\r\n"},
      {"0D|0A", "\r\n"}, {"0d;0a/ff", "\r\n\xff"}, {"1", ""},
      {"", ""},          {"0d 0a 1", "\r\n"},      {"abc", "\xab"},
      {"  $$", ""},
  };
  // A single digit left at the end is dropped without an error, so "abc" gives just AB.
  for (const auto& [text, bytes] : cases)
    EXPECT_EQ(HexToSend(text), bytes) << text;
}

TEST(HexToSend, KeepsTheFirst255Bytes) {
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += "41 ";
  EXPECT_EQ(HexToSend(text), std::string(255, 'A'));
}

TEST(HexToSend, ABadPairNamesItselfAndSendsNothing) {
  // A pair is any two characters after the separators, so "5 " takes the space with it; the
  // message shows it behind a "$".
  const std::pair<const char*, const char*> cases[] = {
      {"0d 5 0a", "'$5 ' is not a valid integer value"},
      {"0x0d", "'$0x' is not a valid integer value"},
      {"zz", "'$zz' is not a valid integer value"},
  };
  for (auto [text, message] : cases) {
    try {
      HexToSend(text);
      ADD_FAILURE() << "no error for " << text;
    } catch (const ConvertError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

TEST(TextToSend, CutsAt255Bytes) {
  EXPECT_EQ(TextToSend(""), "");
  EXPECT_EQ(TextToSend("Kissa"), "Kissa");
  EXPECT_EQ(TextToSend(std::string(300, 'k')).size(), 255u);
}

}  // namespace
