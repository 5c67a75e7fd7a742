/*
 * Checks the responder as a whole: a request frame goes into Answer, and a reply plan comes out
 * that an answer rule or the slave table has supplied and an armed fault may have changed. The
 * order of the requests matters, because broadcasts change the table and replies use up the fault
 * count. The last test fills a responder from INI sections and a table file and checks the
 * problems reported.
 */
#include "device/deviceresponder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "device/slavetablecsv.h"
#include "hexframes.h"
#include "hextext/hextext.h"
#include "platform/forms/inifile.h"

namespace {

using std::chrono::milliseconds;

// Joins the pieces and drops their delays, for tests that care only about the bytes.
std::string Sent(const ReplyPlan& plan) {
  std::string bytes;
  for (const ReplyPiece& piece : plan)
    bytes += piece.bytes;
  return HexDump(bytes);
}

TEST(DeviceResponder, OffItAnswersNothing) {
  DeviceResponder responder;
  responder.Table().Set(SlaveTableKind::Holding, 0, 1);
  EXPECT_FALSE(responder.IsActive());
  EXPECT_TRUE(responder.Answer(CrcFrame("01 03 00 00 00 01")).empty());
  EXPECT_EQ(responder.StatusText(), "");
}

TEST(DeviceResponder, ARuleMatchedFirstWinsOverTheSlaveAndFaultsCountOnlyReplies) {
  DeviceResponder responder;
  SlaveSettings slave;
  slave.enabled = true;
  // Address 17 is 0x11, the first byte of the requests below that get a reply.
  slave.addresses = {17};
  slave.delayMs = 3;
  slave.fault = {FaultKind::Crc};
  slave.faultCount = 2;
  responder.SetSlave(slave);
  responder.Table().Set(SlaveTableKind::Holding, 0, 42);
  AnswerRules rules;
  // A pattern covers the whole frame, so the two wildcards at the end stand for the request's CRC.
  rules.Add("1", "11 03 00 00 00 01 ?? ?? -> 11 03 02 00 07 +CRC");
  responder.SetRules(std::move(rules));
  EXPECT_EQ(responder.StatusText(), "slave 17; 1 answer rule; fault crc, 2 replies left");

  // Neither a broadcast nor a frame for another address spends the fault.
  EXPECT_TRUE(responder.Answer(CrcFrame("00 06 00 00 00 05")).empty());
  // The broadcast write replaced 42 with 5, although it got no reply.
  EXPECT_EQ(responder.Table().Get(SlaveTableKind::Holding, 0), 5);
  EXPECT_TRUE(responder.Answer(CrcFrame("12 03 00 00 00 01")).empty());
  EXPECT_EQ(responder.Fault().Remaining(), 2);

  // The rule replies with the value 7 while the table holds 5, so the bytes tell which of the two
  // answered. The slave's delay of 3 ms applies to the rule as well.
  const ReplyPlan ruled = responder.Answer(CrcFrame("11 03 00 00 00 01"));
  ASSERT_EQ(ruled.size(), 1u);
  EXPECT_EQ(ruled[0].delay, milliseconds(3));
  std::string spoiled = CrcFrame("11 03 02 00 07");
  // Five bytes come before the CRC, so it sits at indexes 5 and 6.
  spoiled[5] = char(~spoiled[5]);
  spoiled[6] = char(~spoiled[6]);
  EXPECT_EQ(HexDump(ruled[0].bytes), HexDump(spoiled));
  // This request asks for two registers and misses the rule; the slave's reply spends the second
  // and last fault, so the next reply is sound again.
  EXPECT_FALSE(EndsWithModbusCrc(responder.Answer(CrcFrame("11 03 00 00 00 02"))[0].bytes));
  EXPECT_EQ(Sent(responder.Answer(CrcFrame("11 03 00 00 00 01"))),
            HexDump(CrcFrame("11 03 02 00 07")));
  EXPECT_EQ(responder.StatusText(), "slave 17; 1 answer rule; fault crc done (2 replies)");

  responder.SetBaud(115200);
  // Count 0 arms the fault without a limit. The delay of the second piece shows that the baud rate
  // set on the responder reaches the plan.
  responder.Fault().Arm({FaultKind::Split}, 0);
  EXPECT_EQ(responder.Answer(CrcFrame("11 03 00 00 00 01"))[1].delay,
            std::chrono::microseconds(1250));
}

TEST(DeviceResponder, LoadsSettingsTableAndRulesAndNamesWhatIsBad) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  TIniFile ini(folder + "/varvik.ini");
  ASSERT_FALSE(SaveSlaveTableFile(folder + "/good.csv", [] {
    SlaveTable table;
    table.Set(SlaveTableKind::Input, 5, 0x1234);
    return table;
  }()));
  ini.WriteString("Form1_1-Slave", "Enabled", "1");
  ini.WriteString("Form1_1-Slave", "Addresses", "9");
  ini.WriteString("Form1_1-Slave", "Table", "good.csv");  // beside the INI file
  ini.WriteString("Form1_1-Answers", "1", "AA -> BB");
  DeviceResponder responder;
  EXPECT_TRUE(LoadDeviceResponder(ini, "Form1_1", responder).empty());
  EXPECT_EQ(Sent(responder.Answer(CrcFrame("09 04 00 05 00 01"))),
            HexDump(CrcFrame("09 04 02 12 34")));
  // This one-byte frame has no CRC and still gets its reply, as rules work on raw bytes. HexDump
  // puts a space after the byte.
  EXPECT_EQ(Sent(responder.Answer(Bytes("AA"))), "BB ");

  ini.WriteString("Form1_1-Slave", "Table", "missing.csv");
  ini.WriteString("Form1_1-Slave", "DelayMs", "soon");
  ini.WriteString("Form1_1-Answers", "2", "AA BB");
  // Loads into the same responder again, so that what a failed load leaves in place can be seen.
  const std::vector<std::string> problems = LoadDeviceResponder(ini, "Form1_1", responder);
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0], "[Form1_1-Slave] DelayMs: \"soon\" is not a time from 0 to 60000 ms");
  EXPECT_EQ(problems[1],
            "[Form1_1-Slave] Table: " + folder + "/missing.csv: the file cannot be read");
  EXPECT_EQ(problems[2], "[Form1_1-Answers] 2: no \"->\" between the pattern and the reply");
  // The value comes from good.csv of the first load; an unreadable table file does not empty the
  // table.
  EXPECT_EQ(responder.Table().Get(SlaveTableKind::Input, 5), 0x1234);  // kept
}

}  // namespace
