// Where a terminal window's own windows open, and the titles that name its port.
#include "views/ownwindows.h"

#include <gtest/gtest.h>

namespace {

TEST(OwnWindows, TheTitleNamesThePort) {
  EXPECT_EQ(PortTitle("Modbus Devices", 3), QString("Modbus Devices \u2013 port 3"));
}

TEST(OwnWindows, OpenBesideTheTerminalWhereTheScreenHasRoomAndStayOnIt) {
  const QRect screen(0, 0, 1920, 1080);
  const QSize dialog(560, 520);
  // The dialog is 560 by 520. At the right it opens at the terminal's edge, 10 + 469 = 479; at the
  // left at 1300 - 560 = 740. Where neither side fits, the screen's edge decides: 1920 - 560 =
  // 1360 across, and 1080 - 520 = 560 down.
  const struct {
    const char* what;
    QRect terminal;
    QPoint expected;
  } cases[] = {
      {"room at the right", {10, 100, 469, 379}, {479, 100}},
      {"room only at the left", {1300, 100, 469, 379}, {740, 100}},
      {"at neither side: the side with more room, on the screen", {200, 50, 1500, 379}, {1360, 50}},
      {"low on the screen: raised to fit", {10, 800, 469, 379}, {479, 560}},
      {"above the screen's top", {10, -30, 469, 379}, {479, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BesidePosition(c.terminal, dialog, screen), c.expected) << c.what;
}

}  // namespace
