#include "device/slavesetup.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "hexframes.h"
#include "platform/forms/inifile.h"

namespace {

class SlaveSetupTest : public ::testing::Test {
 protected:
  std::string Dir() const { return dir_.path().toStdString(); }
  std::string Stored(const std::string& key) {
    return TIniFile(Dir() + "/varvik.ini").ReadString("Form1_1-Slave", key, "<absent>");
  }
  // What the window reads from its section when it starts again.
  SlaveSettings Reread() {
    TIniFile ini(Dir() + "/varvik.ini");
    std::vector<std::string> problems;
    SlaveSettings settings = ReadSlaveSettings(ini, "Form1_1", problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    return settings;
  }

  QTemporaryDir dir_;
  DeviceResponder responder_;
  // Named as the program finds it in the current folder: "./varvik.ini".
  SlaveSetup setup_{responder_, Dir() + "/./varvik.ini", "Form1_1"};
};

TEST_F(SlaveSetupTest, ChangesTakeEffectAtOnceAndAreStoredInTheWindowsSection) {
  setup_.SetEnabled(true);
  std::string why;
  ASSERT_TRUE(setup_.SetAddresses("17, 18", why)) << why;
  setup_.SetDelayMs(20);
  EXPECT_TRUE(responder_.IsActive());
  EXPECT_EQ(responder_.StatusText(), "slave 17, 18");
  EXPECT_EQ(Reread(), responder_.Slave());
  EXPECT_EQ(Stored("Addresses"), "17,18");

  // A bad list is refused whole: nothing served or stored changes.
  EXPECT_FALSE(setup_.SetAddresses("17, 300", why));
  EXPECT_EQ(why, "\"300\" is not a slave address (1 to 247)");
  EXPECT_EQ(responder_.Slave().addresses, (std::vector<uint8_t>{17, 18}));
  EXPECT_EQ(Stored("Addresses"), "17,18");
}

TEST_F(SlaveSetupTest, AnArmedFaultIsStoredAndKeepsCountingThroughOtherChanges) {
  setup_.SetEnabled(true);
  setup_.ArmFault({FaultKind::Exception, 4}, 3, 900);
  EXPECT_EQ(Stored("Fault"), "exception:4");
  EXPECT_EQ(Stored("FaultCount"), "3");
  EXPECT_EQ(Stored("LateMs"), "900");
  EXPECT_EQ(responder_.Slave().lateMs, 900);

  responder_.Table().Set(SlaveTableKind::Holding, 0, 1);
  ASSERT_FALSE(responder_.Answer(CrcFrame("01 03 00 00 00 01")).empty());
  std::string why;
  ASSERT_TRUE(setup_.SetAddresses("1", why));
  setup_.SetEnabled(true);
  EXPECT_EQ(responder_.StatusText(), "slave 1; fault exception:4, 2 replies left");

  setup_.DisarmFault();
  EXPECT_FALSE(responder_.Fault().IsArmed());
  EXPECT_EQ(Stored("Fault"), "none");
  EXPECT_EQ(responder_.StatusText(), "slave 1");
}

// Spent is spent: what is left of a counted fault is stored once its reply
// has gone (on the next turn of the event loop, or as the setup ends), so
// that the next start arms no more than was left, and nothing once spent.
TEST_F(SlaveSetupTest, WhatIsLeftOfACountedFaultIsWhatTheNextStartArms) {
  const std::string request = CrcFrame("01 03 00 00 00 01");
  // The window's device as the next start loads it: true when it answers request.
  const auto nextStartAnswers = [&] {
    DeviceResponder next;
    TIniFile ini(Dir() + "/varvik.ini");
    EXPECT_TRUE(LoadDeviceResponder(ini, "Form1_1", next).empty());
    return !next.Answer(request).empty();
  };
  const auto storedAs = [&](const char* fault, const char* count) {
    return QTest::qWaitFor(
        [&] { return Stored("Fault") == fault && Stored("FaultCount") == count; }, 2000);
  };
  setup_.SetEnabled(true);
  setup_.ArmFault({FaultKind::NoReply}, 2, 1500);
  ASSERT_TRUE(responder_.Answer(request).empty());
  EXPECT_EQ(Stored("FaultCount"), "2") << "stored while the reply may be going";
  EXPECT_TRUE(storedAs("noreply", "1"));
  EXPECT_FALSE(nextStartAnswers());

  ASSERT_TRUE(responder_.Answer(request).empty());
  EXPECT_TRUE(storedAs("none", "0"));
  EXPECT_TRUE(nextStartAnswers());
  EXPECT_EQ(responder_.StatusText(), "slave 1; fault noreply done (2 replies)");

  // Armed until turned off, it has nothing to count down.
  setup_.ArmFault({FaultKind::Crc}, 0, 1500);
  ASSERT_FALSE(responder_.Answer(request).empty());
  QTest::qWait(50);
  EXPECT_EQ(Stored("Fault"), "crc");
  EXPECT_EQ(Stored("FaultCount"), "0");

  // A setup that ends before its store was due stores at its end.
  {
    DeviceResponder responder;
    SlaveSetup setup(responder, Dir() + "/varvik.ini", "Form1_1");
    setup.SetEnabled(true);
    setup.ArmFault({FaultKind::NoReply}, 1, 1500);
    ASSERT_TRUE(responder.Answer(request).empty());
  }
  EXPECT_EQ(Stored("Fault"), "none");
  EXPECT_TRUE(nextStartAnswers());
}

TEST_F(SlaveSetupTest, TheTableFileBecomesTheTablesOnlyOnceItWasReadOrWritten) {
  responder_.Table().Set(SlaveTableKind::Coil, 5, 1);
  const SlaveTable table = responder_.Table();
  ASSERT_FALSE(setup_.SaveTable(Dir() + "/slave.csv"));
  EXPECT_EQ(Stored("Table"), "slave.csv") << "beside the INI file: its name alone";

  std::ofstream(Dir() + "/bad.csv") << "coil,1,1\ncoil,2,5\n";
  const auto problem = setup_.LoadTable(Dir() + "/bad.csv");
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->Text(), "line 2: value \"5\" is not a number from 0 to 1");
  EXPECT_EQ(responder_.Table(), table);
  EXPECT_EQ(Stored("Table"), "slave.csv");

  ASSERT_TRUE(QDir().mkpath(dir_.path() + "/tables"));
  std::ofstream(Dir() + "/tables/other.csv") << "input,3,7\n";
  ASSERT_FALSE(setup_.LoadTable(Dir() + "/tables/other.csv"));
  EXPECT_EQ(responder_.Table().Get(SlaveTableKind::Input, 3), 7);
  EXPECT_EQ(Stored("Table"), Dir() + "/tables/other.csv");
  EXPECT_EQ(setup_.TablePath(), Dir() + "/tables/other.csv");
}

}  // namespace
