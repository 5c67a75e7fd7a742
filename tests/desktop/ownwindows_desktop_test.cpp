// The windows a terminal window opens of its own, on Xvfb with openbox: each
// names its window's port and opens beside that window, not over it.
#include <gtest/gtest.h>

#include "desktop/varvikdesktop.h"

namespace {

using OwnWindowsOnDesktop = VarvikDesktop;

TEST_F(OwnWindowsOnDesktop, TheDevicesAndTheSlaveTableNameTheirPortAndOpenBesideTheirWindow) {
  WriteIni("Com485_1-Params", "Port", "4");
  // Both frames are 469 wide, so they span x 10 to 478 and 700 to 1168 and leave room between them
  // and to the right.
  WriteIni("Pos", "Form1", "10,100,469,379");
  WriteIni("Pos", "Form1_1", "700,100,469,379");
  WriteIni("Form1-Decode", "Protocol", "ModbusRTU");
  StartVarvik();
  std::vector<XWindowId> shown;
  ASSERT_TRUE(WaitForVisibleWindows(2, shown));
  XWindowId main = 0, second = 0;
  // The split at x 600 tells the stored places 10 and 700 apart. If both windows landed on one
  // side, the other variable would stay 0 and fail an assertion below.
  for (const XWindowId window : shown)
    (windows_->OuterGeometry(window).x() < 600 ? main : second) = window;
  ASSERT_NE(main, 0u);
  ASSERT_NE(second, 0u);

  const struct {
    XWindowId terminal;
    const char* keys;
    const char* title;
  } cases[] = {
      {main, "ctrl+shift+d", "Modbus Devices \u2013 port 3"},
      {second, "ctrl+shift+t", "Modbus Slave Table \u2013 port 4"},
  };
  // The first case's window is still open during the second; the differing titles keep the two
  // lookups apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_TRUE(windows_->SendKeys(c.terminal, c.keys));
    // The title carries the port, so a window opened for the other terminal is not matched and the
    // wait ends with 0.
    const XWindowId own = WaitForWindow(c.title, 10000);
    ASSERT_NE(own, 0u);
    const QRect terminal = windows_->OuterGeometry(c.terminal);
    const QRect window = windows_->OuterGeometry(own);
    EXPECT_FALSE(window.intersects(terminal))
        << "window " << window.x() << "," << window.y() << " " << window.width() << "x"
        << window.height() << " over its terminal at " << terminal.x() << "," << terminal.y() << " "
        << terminal.width() << "x" << terminal.height();
    // With the terminal's top at 100, a top from 61 to 139 passes.
    EXPECT_LT(std::abs(window.top() - terminal.top()), 40);
  }
}

}  // namespace
