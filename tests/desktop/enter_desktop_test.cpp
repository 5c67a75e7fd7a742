// Enter as a person presses it on Xvfb with openbox: in the hex field it
// sends the hex bytes and elsewhere the text line; in the slave's table
// window it applies the field it is typed in and leaves the window open.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>

#include "desktop/varvikdesktop.h"
#include "modbus/crc.h"

namespace {

class EnterOnDesktop : public VarvikDesktop {
 protected:
  void SetUp() override {
    VarvikDesktop::SetUp();
    if (HasFatalFailure()) return;
    WriteIni("Com485_1-Params", "Port", "4");
    WriteIni("Pos", "Form1", "10,100,469,379");
    WriteIni("Pos", "Form1_1", "700,100,469,379");
  }
  // Starts the program; the window placed left of x (or right of it).
  XWindowId StartAndFindWindow(bool left, int x = 600) {
    StartVarvik();
    std::vector<XWindowId> shown;
    EXPECT_TRUE(WaitForVisibleWindows(2, shown));
    for (const XWindowId window : shown)
      if ((windows_->OuterGeometry(window).x() < x) == left) return window;
    return 0;
  }
  // What node 5 hears until `size` bytes came (bounded).
  std::string HeardByNode5(size_t size) {
    std::string heard;
    static_cast<void>(
        QTest::qWaitFor([&] { return (heard += ReadFromNode5()).size() >= size; }, 5000));
    QTest::qWait(100);  // and nothing more
    return heard + ReadFromNode5();
  }
  // Node 5 asks slave 17 for holding register `address`; the value replied, -1 if none.
  int RegisterOfSlave17(uint16_t address) {
    const std::string request = WithModbusCrc(
        std::string{'\x11', '\x03', char(address >> 8), char(address & 0xFF), '\x00', '\x01'});
    ReadFromNode5();
    WriteFromNode5(request);
    const std::string heard = HeardByNode5(request.size() + 7);
    if (heard.size() != request.size() + 7) return -1;
    return (uint8_t(heard[request.size() + 3]) << 8) | uint8_t(heard[request.size() + 4]);
  }
};

TEST_F(EnterOnDesktop, EnterInTheHexFieldSendsItsBytesAndElsewhereTheTextLine) {
  const XWindowId main = StartAndFindWindow(true);
  ASSERT_NE(main, 0u);
  QTest::qWait(500);  // the ports are open
  ASSERT_TRUE(windows_->SendKeys(main, "Return"));
  EXPECT_EQ(HeardByNode5(5), "Kissa");

  // From the text field to the hex field: Send, Clear, Options, hex field.
  ASSERT_TRUE(windows_->SendKeys(main, "Tab Tab Tab Tab ctrl+a 4 1 space 4 2 space 4 3 Return"));
  EXPECT_EQ(HeardByNode5(3), "ABC");

  ASSERT_TRUE(windows_->SendKeys(main, "shift+Tab shift+Tab shift+Tab shift+Tab Return"));
  EXPECT_EQ(HeardByNode5(5), "Kissa");
}

TEST_F(EnterOnDesktop, EnterInTheSlaveTableAppliesTheFieldAndLeavesTheWindowOpen) {
  WriteIni("Form1_1-Slave", "Enabled", "1");
  WriteIni("Form1_1-Slave", "Addresses", "18");
  const XWindowId device = StartAndFindWindow(false);
  ASSERT_NE(device, 0u);
  ASSERT_TRUE(windows_->SendKeys(device, "ctrl+shift+t"));
  const XWindowId table = WaitForWindow("Modbus Slave Table \u2013 port 4", 10000);
  ASSERT_NE(table, 0u);
  const auto tableShows = [&] {
    const auto shown = VisibleWindows();
    return std::find(shown.begin(), shown.end(), table) != shown.end();
  };

  // Addresses: Enter applies them.
  ASSERT_TRUE(windows_->SendKeys(table, "alt+d ctrl+a 1 7 comma space 1 8 Return"));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return ReadIni("Form1_1-Slave", "Addresses") == "17,18"; }, 5000))
      << ReadIni("Form1_1-Slave", "Addresses");
  QTest::qWait(300);
  ASSERT_TRUE(tableShows()) << "Enter in Addresses closed the window";

  // Value: Enter adds the entry, and again changes it.
  ASSERT_TRUE(windows_->SendKeys(table, "alt+e 5 alt+v ctrl+a 4 2 Return"));
  EXPECT_EQ(RegisterOfSlave17(5), 42);
  ASSERT_TRUE(windows_->SendKeys(table, "alt+e 5 alt+v ctrl+a 4 3 Return"));
  EXPECT_EQ(RegisterOfSlave17(5), 43);
  QTest::qWait(300);
  EXPECT_TRUE(tableShows()) << "Enter in Value closed the window";
}

}  // namespace
