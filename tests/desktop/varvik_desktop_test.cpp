// The built program on Xvfb with openbox: its windows as a person sees them.
#include <gtest/gtest.h>

#include <signal.h>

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

// The outer bounds a window shows, once they equal expected (bounded wait).
QRect SettledGeometry(const XWindows& windows, XWindowId window, const QRect& expected) {
  static_cast<void>(
      QTest::qWaitFor([&] { return windows.OuterGeometry(window) == expected; }, 10000));
  return windows.OuterGeometry(window);
}

TEST_F(VarvikOnDesktop, PlacementsReopenFrameIncludedAndStayTheSameOverThreeRuns) {
  WriteIni("Com485_1-Params", "Port", "4");
  const std::string main = "100,120,469,379", second = "700,300,520,400";
  WriteIni("Pos", "Form1", main);
  WriteIni("Pos", "Form1_1", second);
  for (int run = 1; run <= 3; ++run) {
    StartVarvik();
    std::vector<XWindowId> shown;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = VisibleWindows()).size() == 2; }, 30000));
    const XWindowId mainWindow = WindowLeftOf(*windows_, shown, 400);
    const XWindowId secondWindow = shown[0] == mainWindow ? shown[1] : shown[0];
    ASSERT_NE(mainWindow, 0u);
    EXPECT_EQ(SettledGeometry(*windows_, mainWindow, {100, 120, 469, 379}),
              QRect(100, 120, 469, 379))
        << run;
    EXPECT_EQ(SettledGeometry(*windows_, secondWindow, {700, 300, 520, 400}),
              QRect(700, 300, 520, 400))
        << run;
    windows_->Close(mainWindow);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(EndedWithStatusZero());
    EXPECT_EQ(ReadIni("Pos", "Form1"), main) << run;
    EXPECT_EQ(ReadIni("Pos", "Form1_1"), second) << run;
  }
}

TEST_F(VarvikOnDesktop, ASignalDuringTheStartUpQuestionEndsItStoringItsSettings) {
  WriteIni("Ports", "3", Dir() + "/no-such-device");
  for (const int signal : {SIGTERM, SIGINT}) {
    WriteIni("Pos", "Form1", "unset");
    WriteIni("Com485-Params", "Port", "unset");
    StartVarvik();
    // The first link cannot open port 3 and asks Abort/Retry before any window shows.
    ASSERT_NE(WaitForWindow("varvik"), 0u) << signal;
    ASSERT_EQ(VisibleWindows().size(), 1u) << signal;
    ::kill(pid_t(VarvikPid()), signal);
    ASSERT_TRUE(WaitForEnd(10000)) << signal;
    EXPECT_TRUE(EndedWithStatusZero()) << signal;
    EXPECT_EQ(ReadIni("Pos", "Form1"), "315,161,469,379") << signal;
    EXPECT_EQ(ReadIni("Com485-Params", "Port"), "3") << signal;
  }
}

}  // namespace
