// The timeline as a person uses it on Xvfb with openbox: a Modbus poll
// between the two windows (the second answers as slave 17), Ctrl+Shift+L
// opens the Timeline, and clicking a frame in the first window's lane
// selects its bytes in that window's views, not in the other's.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <optional>

#include "desktop/varvikdesktop.h"

namespace {

using TimelineOnDesktop = VarvikDesktop;

// The lanes' colour for a received frame.
bool IsReceivedColour(QRgb pixel) {
  return qRed(pixel) == 0x46 && qGreen(pixel) == 0x82 && qBlue(pixel) == 0xb4;
}

int ChangedPixels(const QImage& before, const QImage& after, const QRect& area) {
  int changed = 0;
  const QRect inside = area.intersected(before.rect()).intersected(after.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
  return changed;
}

TEST_F(TimelineOnDesktop, CtrlShiftLOpensItAndClickingAFrameSelectsItsBytesInItsWindow) {
  WriteIni("Com485_1-Params", "Port", "4");
  WriteIni("Pos", "Form1", "10,10,560,420");
  WriteIni("Pos", "Form1_1", "600,10,560,420");
  WriteIni("Form1_1-Slave", "Enabled", "1");
  WriteIni("Form1_1-Slave", "Addresses", "17");
  WriteIni("Form1-Send", "AppendCrc", "1");
  WriteIni("Form1-HexHistory", "1", "\"11 03 00 00 00 01\"");
  WriteIni("Timeline", "Geometry", "10,480,1150,400");
  StartVarvik();
  std::vector<XWindowId> shown;
  ASSERT_TRUE(WaitForVisibleWindows(2, shown));
  XWindowId main = 0, second = 0;
  for (const XWindowId window : shown)
    (windows_->OuterGeometry(window).x() < 300 ? main : second) = window;
  ASSERT_NE(main, 0u);
  ASSERT_NE(second, 0u);

  // The request from the hex edit (its newest text, with the CRC), answered by slave 17.
  ASSERT_TRUE(windows_->SendKeys(main, "Tab Tab Tab Tab Up alt+h"));
  QTest::qWait(1000);
  ASSERT_TRUE(windows_->SendKeys(main, "ctrl+shift+l"));
  const XWindowId timeline = WaitForWindow("Timeline", 10000);
  ASSERT_NE(timeline, 0u);
  QTest::qWait(500);
  ASSERT_TRUE(windows_->SendKeys(timeline, "Home"));
  QTest::qWait(500);

  const std::string beforeShot = Dir() + "/timeline-before.png";
  ASSERT_TRUE(windows_->Screenshot(beforeShot));
  const QImage before(QString::fromStdString(beforeShot));
  // The top lane is port 3's: its first frame, the request's echo (a
  // frame may be a single pixel wide).
  const QRect area = windows_->OuterGeometry(timeline).intersected(before.rect());
  std::optional<QPoint> frame;
  for (int y = area.top(); y <= area.bottom() && !frame; ++y)
    for (int x = area.left(); x <= area.right() && !frame; ++x)
      if (IsReceivedColour(before.pixel(x, y))) frame = QPoint(x, y + 4);
  ASSERT_TRUE(frame) << "no received frame in sight";
  ASSERT_TRUE(windows_->Click(frame->x(), frame->y()));
  QTest::qWait(700);

  const std::string afterShot = Dir() + "/timeline-after.png";
  ASSERT_TRUE(windows_->Screenshot(afterShot));
  const QImage after(QString::fromStdString(afterShot));
  EXPECT_GT(ChangedPixels(before, after, windows_->OuterGeometry(main)), 100)
      << "the frame's bytes are selected in the first window";
  EXPECT_LT(ChangedPixels(before, after, windows_->OuterGeometry(second)), 20)
      << "nothing changes in the other window";
}

}  // namespace
