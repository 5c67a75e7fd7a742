// The built program on Xvfb with openbox: its windows as a person sees them.
#include <gtest/gtest.h>

#include <QTest>

#include "desktop/varvikdesktop.h"

namespace {

using VarvikOnDesktop = VarvikDesktop;

// The main window of the two, told apart by the place the test stored for it.
XWindowId WindowLeftOf(const XWindows& windows, const std::vector<XWindowId>& shown, int x) {
  for (const XWindowId window : shown) {
    if (windows.OuterGeometry(window).x() < x) return window;
  }
  return 0;
}

TEST_F(VarvikOnDesktop, ClosingTheMainWindowThroughTheWindowManagerEndsItStoringItsSettings) {
  WriteIni("Com485_1-Params", "Port", "4");
  WriteIni("Pos", "Form1", "100,100,469,379");
  WriteIni("Pos", "Form1_1", "800,100,469,379");
  StartVarvik();
  ASSERT_NE(WaitForWindow("Varvik"), 0u);
  std::vector<XWindowId> shown;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = VisibleWindows()).size() == 2; }, 30000));
  for (const XWindowId window : shown)
    EXPECT_EQ(windows_->Title(window), "Varvik");

  const XWindowId main = WindowLeftOf(*windows_, shown, 400);
  ASSERT_NE(main, 0u);
  windows_->Close(main);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(EndedWithStatusZero());
  EXPECT_EQ(ReadIni("Com485_1-Params", "Port"), "4");
  EXPECT_NE(ReadIni("Pos", "Form1"), "<absent>");
}

}  // namespace
