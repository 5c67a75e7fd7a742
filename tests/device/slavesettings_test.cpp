/*
 * Checks how a slave's settings go to and from the INI section named after a window with "-Slave"
 * added, and how address lists are parsed and shown. A value that cannot be used adds a line to
 * the problems list and leaves that setting at its default. The tests with a file each get their
 * own in a temporary folder.
 */
#include "device/slavesettings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/forms/inifile.h"

namespace {

class SlaveSettingsTest : public ::testing::Test {
 protected:
  std::string IniName() const { return dir_.path().toStdString() + "/varvik.ini"; }
  // Must stay declared before ini_, whose initializer calls IniName() and so needs the folder's
  // path.
  QTemporaryDir dir_;
  TIniFile ini_{IniName()};
};

TEST_F(SlaveSettingsTest, OffByDefaultAndWrittenSettingsReadBack) {
  std::vector<std::string> problems;
  EXPECT_EQ(ReadSlaveSettings(ini_, "Form1", problems), SlaveSettings());
  EXPECT_FALSE(SlaveSettings().enabled);

  const SlaveSettings settings{true, {17, 18}, "table.csv", 20, {FaultKind::Exception, 4}, 3, 900};
  WriteSlaveSettings(ini_, "Form1_1", settings);
  EXPECT_EQ(ini_.ReadString("Form1_1-Slave", "Addresses", ""), "17,18");
  EXPECT_EQ(ini_.ReadString("Form1_1-Slave", "Fault", ""), "exception:4");
  EXPECT_EQ(ReadSlaveSettings(ini_, "Form1_1", problems), settings);
  EXPECT_EQ(ReadSlaveSettings(ini_, "Form1", problems), SlaveSettings());  // other window
  EXPECT_TRUE(problems.empty());
}

TEST_F(SlaveSettingsTest, ABadValueIsNamedAndKeepsItsDefault) {
  const std::pair<const char*, const char*> values[] = {
      {"Enabled", "yes"},  {"Addresses", "17,0,18"}, {"DelayMs", "-5"},
      {"LateMs", "60001"}, {"Fault", "crcs"},        {"FaultCount", "many"},
  };
  // All six are bad at once, so a single read has to go on past each problem and report them in
  // the order expected below.
  for (const auto& [key, value] : values)
    ini_.WriteString("Form1-Slave", key, value);
  std::vector<std::string> problems;
  // One bad address spoils the whole list: 17 and 18 are dropped along with the 0.
  EXPECT_EQ(ReadSlaveSettings(ini_, "Form1", problems), SlaveSettings());
  const std::vector<std::string> expected = {
      "[Form1-Slave] Enabled: \"yes\" is not 0 or 1",
      "[Form1-Slave] Addresses: \"0\" is not a slave address (1 to 247)",
      "[Form1-Slave] DelayMs: \"-5\" is not a time from 0 to 60000 ms",
      "[Form1-Slave] LateMs: \"60001\" is not a time from 0 to 60000 ms",
      "[Form1-Slave] Fault: unknown fault \"crcs\" (none, crc, noreply, late, split, noise, "
      "exception:N, address)",
      "[Form1-Slave] FaultCount: \"many\" is not a count of replies (0: until turned off)",
  };
  EXPECT_EQ(problems, expected);
}

TEST(SlaveAddresses, ListsParseAndShow) {
  std::string why;
  // Commas and spaces both separate addresses, and 0x20 is read as hex, giving 32.
  EXPECT_EQ(ParseSlaveAddresses("17, 18 0x20", why), (std::vector<uint8_t>{17, 18, 32}));
  EXPECT_FALSE(ParseSlaveAddresses("248", why));
  // A list of nothing but separators is refused as empty and does not count as a list with no
  // addresses.
  EXPECT_FALSE(ParseSlaveAddresses(" , ", why));
  EXPECT_EQ(why, "no slave address");
  EXPECT_EQ(SlaveStatusText({17, 18}), "slave 17, 18");
  EXPECT_EQ(SlaveAddressesText({17, 18}), "17,18");
}

}  // namespace
