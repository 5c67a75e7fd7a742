/*
 * Checks how answer rules are parsed, matched and read from an INI file. Text goes in through Add
 * or ReadAnswerRules; a good rule shows up in Rules and can be found by Match, a bad one leaves a
 * message in Problems instead. Replies are compared as hex dumps where a failure should be
 * readable.
 */
#include "device/answerrules.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "hexframes.h"
#include "hextext/hextext.h"
#include "platform/forms/inifile.h"

namespace {

TEST(AnswerRules, WildcardsMatchAnyByteOfAWholeFrameAndTheFirstMatchWins) {
  AnswerRules rules;
  rules.Add("1", "01 03 ?? ?? 00 02 -> 01 03 04 00 2A 01 F4 +CRC");
  rules.Add("2", "01 03 00 00 00 02 -> 01 83 02 +crc");  // hidden behind rule 1, and lower case
  rules.Add("3", "01 ?? ->");                            // nothing to send
  rules.Add("4", "?? 10 -> 0D 0A");                      // any protocol: no CRC
  ASSERT_TRUE(rules.Problems().empty());
  struct Case {
    std::string frame;
    const char* rule;  // null: no rule matches
    std::string reply;
  };
  // The second frame fits rules 1 and 2 and must get the reply of rule 1, which was added first.
  // "01 7F" finds rule 3 with an empty reply, which is a match and not the same as null.
  const Case cases[] = {
      {Bytes("01 03 12 34 00 02"), "1", CrcFrame("01 03 04 00 2A 01 F4")},
      {Bytes("01 03 00 00 00 02"), "1", CrcFrame("01 03 04 00 2A 01 F4")},
      {Bytes("01 03 00 00 00 03"), nullptr, ""},
      {Bytes("01 03 00 00 00 02 00"), nullptr, ""},  // longer than the pattern
      {Bytes("01 03 00 00 00"), nullptr, ""},        // shorter
      {Bytes("01 7F"), "3", ""},
      {Bytes("55 10"), "4", Bytes("0D 0A")},
  };
  for (const Case& c : cases) {
    const AnswerRule* rule = rules.Match(c.frame);
    SCOPED_TRACE(HexDump(c.frame));
    // Stops the test on a mismatch, so that below a found rule always has an expected key to
    // compare with.
    ASSERT_EQ(rule != nullptr, c.rule != nullptr);
    if (!rule) continue;
    EXPECT_EQ(rule->key, c.rule);
    EXPECT_EQ(HexDump(rule->reply), HexDump(c.reply));
  }
}

TEST(AnswerRules, ABadRuleIsNamedWithItsKeyAndNotUsed) {
  std::string bytes254;
  for (int i = 0; i < 254; ++i)
    bytes254 += " AA";
  // Both over-long replies come to 256 bytes: 254 + 2 written out, and 254 plus the two CRC bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"01 03 00 00", "no \"->\" between the pattern and the reply"},
      {"-> 01 02", "no pattern before \"->\""},
      {"01 0G -> 01", "\"0G\" is not a hex byte"},
      {"010 -> 01", "\"010\" is not a hex byte"},
      {"01 ?? -> 01 ??", "\"??\" is not a hex byte"},
      {"01 -> +CRC", "+CRC with no reply bytes"},
      {"01 -> 01 +CRC 02", "+CRC only at the end of the reply"},
      // The link would cut it, a reply without its end.
      {"01 ->" + bytes254 + " AA AA",
       "the reply is 256 bytes, more than the 255 the link sends at once"},
      {"01 ->" + bytes254 + " +CRC",
       "the reply is 256 bytes, more than the 255 the link sends at once"},
  };
  for (const auto& [text, why] : cases) {
    // A fresh object for each text keeps the problem count at exactly one.
    AnswerRules rules;
    rules.SetSection("Form1-Answers");
    rules.Add("7", text);
    EXPECT_TRUE(rules.Empty()) << text;
    ASSERT_EQ(rules.Problems().size(), 1u) << text;
    EXPECT_EQ(rules.Problems()[0], std::string("[Form1-Answers] 7: ") + why);
  }
  AnswerRules longest;
  // The longest replies allowed: 254 + 1 bytes written out, and 253 + 2 with the CRC, since
  // substr(3) drops one " AA".
  longest.Add("1", "01 ->" + bytes254 + " AA");
  longest.Add("2", "01 ->" + bytes254.substr(3) + " +CRC");
  // The streamed message is evaluated only on failure, when there is a first problem to show.
  EXPECT_TRUE(longest.Problems().empty()) << longest.Problems()[0];
  ASSERT_EQ(longest.Rules().size(), 2u);
  EXPECT_EQ(longest.Rules()[0].reply.size(), 255u);
  EXPECT_EQ(longest.Rules()[1].reply.size(), 255u);
}

TEST(AnswerRules, ReadInTheOrderOfTheirNumbersFromTheWindowsSection) {
  QTemporaryDir dir;
  TIniFile ini(dir.path().toStdString() + "/varvik.ini");
  // Key 10 is written before key 2, and sorting as text would keep it in front. Reply 02 therefore
  // proves numeric order, while 01 would mean that the section of Form1 had been read.
  ini.WriteString("Form1_1-Answers", "10", "02 -> 0A");
  ini.WriteString("Form1_1-Answers", "2", "02 -> 02");
  ini.WriteString("Form1_1-Answers", "3", "nonsense");
  ini.WriteString("Form1-Answers", "1", "02 -> 01");
  const AnswerRules rules = ReadAnswerRules(ini, "Form1_1");
  ASSERT_EQ(rules.Rules().size(), 2u);
  EXPECT_EQ(rules.Match("\x02")->reply, "\x02");
  EXPECT_EQ(rules.Rules()[1].key, "10");
  ASSERT_EQ(rules.Problems().size(), 1u);
  EXPECT_EQ(rules.Problems()[0].substr(0, 20), "[Form1_1-Answers] 3:");
}

}  // namespace
