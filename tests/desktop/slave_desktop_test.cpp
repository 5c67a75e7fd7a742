// The slave's window as a person uses it on Xvfb with openbox: Ctrl+Shift+T
// in the answering window opens it, a fault is armed from the keyboard, and
// the status line says what is armed and how many replies it still spoils.
#include <gtest/gtest.h>

#include <QTest>

#include "desktop/statuslinedesktop.h"
#include "modbus/crc.h"

namespace {

class SlaveOnDesktop : public StatusLineOnDesktop {
 protected:
  // Waits (bounded) until the whole text of port's status line (its tooltip,
  // which nothing cuts off) has part in it; false with the last text seen.
  bool WholeStatusShows(int port, const std::string& part, std::string& shown) const {
    return QTest::qWaitFor(
        [&] {
          const auto line = StatusLine(port);
          shown = line ? accessibility_.Description(*line).toStdString() : "(no status line)";
          return shown.find(part) != std::string::npos;
        },
        10000);
  }
};

TEST_F(SlaveOnDesktop, CtrlShiftTOpensTheTableAndAFaultArmedByKeyboardShowsOnTheStatusLine) {
  WriteIni("Form1_1-Slave", "Enabled", "1");
  WriteIni("Form1_1-Slave", "Addresses", "17");
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForWindows());
  std::string text;
  ASSERT_TRUE(StatusShows(4, "| slave 17", text)) << text;
  XWindowId device = 0;
  for (const XWindowId shown : shown_)
    if (windows_->OuterGeometry(shown).x() > 900) device = shown;
  ASSERT_NE(device, 0u);

  ASSERT_TRUE(windows_->SendKeys(device, "ctrl+shift+t"));
  const XWindowId dialog = WaitForWindow("Modbus Slave Table \u2013 port 4", 10000);
  ASSERT_NE(dialog, 0u);
  // Fault: crc (its first letter picks it), for 2 replies; Arm.
  ASSERT_TRUE(windows_->SendKeys(dialog, "alt+f c alt+p ctrl+a 2 alt+m"));
  EXPECT_TRUE(WholeStatusShows(4, "| slave 17; fault crc, 2 replies left", text)) << text;
  EXPECT_EQ(ReadIni("Form1_1-Slave", "Fault"), "crc");
  EXPECT_EQ(ReadIni("Form1_1-Slave", "FaultCount"), "2");

  // A request from node 5 is answered with a wrong CRC, and one reply is left.
  WriteFromNode5(WithModbusCrc(std::string("\x11\x03\x00\x00\x00\x01", 6)));
  EXPECT_TRUE(WholeStatusShows(4, "| slave 17; fault crc, 1 reply left", text)) << text;
  std::string reply;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (reply += ReadFromNode5()).size() >= 8 + 5; }, 5000));
  ASSERT_EQ(reply.size(), 8u + 5u) << "the request's echo, then exception 02";
  EXPECT_EQ(reply.substr(8, 3), std::string("\x11\x83\x02", 3));
  EXPECT_NE(reply.substr(8), WithModbusCrc(reply.substr(8, 3)));

  ASSERT_TRUE(windows_->Screenshot(Dir() + "/slave.png"));
}

}  // namespace
