// The built program on Xvfb with openbox: its windows as a person sees them.
#include <gtest/gtest.h>

#include <signal.h>

#include <QTest>
#include <chrono>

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
  ASSERT_TRUE(WaitForVisibleWindows(2, shown));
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
    ASSERT_TRUE(WaitForVisibleWindows(2, shown));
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

TEST_F(VarvikOnDesktop, AltRTicksRepeatEnterRepeatsTheSendAndAltRAgainStopsIt) {
  WriteIni("Com485_1-Params", "Port", "4");
  WriteIni("Pos", "Form1", "100,100,469,379");
  WriteIni("Pos", "Form1_1", "800,100,469,379");
  WriteIni("Form1-Repeat", "PeriodMs", "100");
  StartVarvik();
  std::vector<XWindowId> shown;
  ASSERT_TRUE(WaitForVisibleWindows(2, shown));
  const XWindowId main = WindowLeftOf(*windows_, shown, 400);
  ASSERT_NE(main, 0u);

  // The mnemonic ticks the box after the click's short animation: a Return
  // that comes sooner sends once, and is pressed again.
  ASSERT_TRUE(windows_->SendKeys(main, "alt+r"));
  std::string heard;
  // Only a repeat sends more often than Return is pressed.
  size_t presses = 0;
  auto repeating = [&] { return heard.size() / 5 >= presses + 3; };
  while (presses < 5 && !repeating()) {
    ASSERT_TRUE(windows_->SendKeys(main, "Return"));
    ++presses;
    static_cast<void>(QTest::qWaitFor(
        [&] {
          heard += ReadFromNode5();
          return repeating();
        },
        3000));
  }
  ASSERT_TRUE(repeating()) << heard;
  EXPECT_EQ(heard.substr(0, 15), "KissaKissaKissa");

  ASSERT_TRUE(windows_->SendKeys(main, "alt+r"));
  // Ten periods without a byte: the repeat has stopped.
  auto lastByte = std::chrono::steady_clock::now();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const std::string more = ReadFromNode5();
        if (!more.empty()) lastByte = std::chrono::steady_clock::now();
        heard += more;
        return std::chrono::steady_clock::now() - lastByte > std::chrono::seconds(1);
      },
      30000));
  EXPECT_EQ(heard.size() % 5, 0u);
}

}  // namespace
