// Decoding Modbus RTU as a person sees it on Xvfb with openbox: the pane of
// decoded frames under the views, a bad CRC in red, and the counts per device
// on Ctrl+Shift+D.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "desktop/varvikdesktop.h"

namespace {

using DecodeOnDesktop = VarvikDesktop;

TEST_F(DecodeOnDesktop, ThePaneShowsTheFramesAndCtrlShiftDOpensTheCountsPerDevice) {
  WriteIni("Com485_1-Params", "Port", "4");
  WriteIni("Pos", "Form1", "10,10,640,560");
  WriteIni("Pos", "Form1_1", "700,10,469,379");
  WriteIni("Form1-Decode", "Protocol", "ModbusRTU");
  StartVarvik();
  std::vector<XWindowId> shown;
  ASSERT_TRUE(WaitForVisibleWindows(2, shown));
  XWindowId main = 0;
  for (const XWindowId window : shown)
    if (windows_->OuterGeometry(window).x() < 400) main = window;
  ASSERT_NE(main, 0u);

  // A request, and a reply whose CRC is wrong, from node 5.
  WriteFromNode5(std::string("\x11\x03\x00\x6B\x00\x03\x76\x87", 8));
  QTest::qWait(200);
  WriteFromNode5(std::string("\x11\x03\x02\x00\x07\x00\x00", 7));
  QTest::qWait(500);

  // The bad CRC's row is red in the pane of the decoding window, and the
  // other window shows no red at all.
  const std::string shot = Dir() + "/decode.png";
  ASSERT_TRUE(windows_->Screenshot(shot));
  const QImage screen(QString::fromStdString(shot));
  const auto redPixels = [&](XWindowId window) {
    const QRect area = windows_->OuterGeometry(window).intersected(screen.rect());
    int red = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QRgb pixel = screen.pixel(x, y);
        if (qRed(pixel) > 150 && qGreen(pixel) < 60 && qBlue(pixel) < 60) ++red;
      }
    return red;
  };
  EXPECT_GT(redPixels(main), 50);
  for (const XWindowId window : shown)
    if (window != main) {
      EXPECT_EQ(redPixels(window), 0);
    }

  ASSERT_TRUE(windows_->SendKeys(main, "ctrl+shift+d"));
  EXPECT_NE(WaitForWindow("Modbus Devices \u2013 port 3", 10000), 0u);
}

}  // namespace
