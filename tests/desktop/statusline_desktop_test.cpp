// The status line of each window on Xvfb with openbox, read as a screen
// reader reads it: where it is, what it says, and how it follows the bytes
// on the bus and the port going away and coming back.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <regex>

#include "desktop/statuslinedesktop.h"

namespace {

// The RX count of a status text; -1 when it has none.
int Received(const std::string& text) {
  std::smatch match;
  static const std::regex rx(R"(\| RX (\d+) )");
  return std::regex_search(text, match, rx) ? std::stoi(match[1]) : -1;
}

TEST_F(StatusLineOnDesktop, EachWindowShowsItsWholeStatusLineAtItsBottomBelowTheViews) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForWindows());
  for (const int port : {3, 4}) {
    SCOPED_TRACE(port);
    std::string text;
    ASSERT_TRUE(StatusShows(port, "| open |", text)) << text;
    const AccessibleObject line = *StatusLine(port);
    EXPECT_EQ(text, "Port " + std::to_string(port) +
                        " | open | RX 0 TX 0 | echo err 0 | resp \u2013 | 9600 baud | " +
                        bus_.Link(port));
    EXPECT_EQ(accessibility_.Description(line).toStdString(), text) << "nothing cut off";

    // Inside the window's frame, along its bottom from its left edge to the
    // repeat control, overlapping nothing else in it.
    const QRect bounds = accessibility_.Extents(line);
    const auto window = WindowAround(bounds);
    ASSERT_TRUE(window) << "no window holds the status line";
    const QRect client = accessibility_.Extents(*window);
    bool inFrame = false;
    for (const XWindowId shown : shown_)
      inFrame = inFrame || windows_->OuterGeometry(shown).contains(client);
    EXPECT_TRUE(inFrame) << "the window's inside is not within one frame on screen";
    EXPECT_GE(bounds.height(), 10);
    EXPECT_NEAR(bounds.bottom(), client.bottom(), 4);
    EXPECT_NEAR(bounds.left(), client.left(), 4);
    EXPECT_GE(bounds.width(), client.width() / 2);
    const auto others = accessibility_.FindAll(*window, [&](const AccessibleObject& object) {
      const QRect r = accessibility_.Extents(object);
      // The row that holds the line holds it whole and starts where it
      // starts; a view over the line would start far above it.
      const bool holdsTheLine = r.contains(bounds) && r.top() >= bounds.top() - 8;
      return object.path != line.path && !r.isEmpty() && r.intersects(bounds) && !holdsTheLine;
    });
    EXPECT_TRUE(others.empty()) << accessibility_.Role(others.front()).toStdString() << " at "
                                << accessibility_.Extents(others.front()).y();
  }
}

TEST_F(StatusLineOnDesktop, CountsTheBytesOnTheBusAndSaysDisconnectedUntilThePortIsBack) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForWindows());
  std::string text;
  ASSERT_TRUE(StatusShows(3, "| open |", text)) << text;
  WriteFromNode5("hello");
  EXPECT_TRUE(StatusShows(3, "| RX 5 TX 0 |", text)) << text;
  EXPECT_TRUE(StatusShows(4, "| RX 5 TX 0 |", text)) << text;

  // Alt+S in the window on port 3 sends its text, "Kissa".
  XWindowId main = 0;
  for (const XWindowId shown : shown_)
    if (windows_->OuterGeometry(shown).x() < 400) main = shown;
  ASSERT_TRUE(windows_->SendKeys(main, "alt+s"));
  EXPECT_TRUE(StatusShows(3, " TX 5 |", text)) << text;
  EXPECT_TRUE(StatusShows(4, "| RX 10 TX 0 |", text)) << text;

  ASSERT_EQ(bus_.Command("unplug 3"), "unplugged 3");
  EXPECT_TRUE(StatusShows(3, "| disconnected |", text)) << text;
  EXPECT_TRUE(StatusShows(4, "| open |", text)) << text;
  ASSERT_EQ(bus_.Command("plug 3").rfind("plugged 3 ", 0), 0u);
  // "reconnected" for a few seconds, then "open" again.
  QDeadlineTimer deadline(15000);
  while (!StatusShows(3, "| reconnected |", text, 100) && !StatusShows(3, "| open |", text, 100) &&
         !deadline.hasExpired()) {
  }
  EXPECT_TRUE(text.find("| reconnected |") != std::string::npos ||
              text.find("| open |") != std::string::npos)
      << text;
  // The reopened port counts again.
  const int before = Received(text);
  WriteFromNode5("!");
  EXPECT_TRUE(StatusShows(4, "| RX 11 TX 0 |", text)) << text;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return StatusShows(3, "| RX ", text, 0) && Received(text) == before + 1; }, 10000))
      << text << " after RX " << before;
}

}  // namespace
