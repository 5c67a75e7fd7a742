// How the built program opens its ports, on a real X server with a window
// manager: a port that still has the kernel's defaults (a terminal that
// edits lines and echoes) and refuses the baud rate, and the question whether
// to try opening again.
#include <gtest/gtest.h>
#include <termios.h>

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "desktop/varvikdesktop.h"
#include "platform/serial/serial_pty.h"

namespace {

class VarvikOnAFreshPort : public VarvikDesktop {
 protected:
  // Whether the program holds device open.
  bool Holds(const std::string& device) const {
    const QString fds = QString("/proc/%1/fd").arg(VarvikPid());
    for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::Files | QDir::System))
      if (fd.symLinkTarget().toStdString() == device) return true;
    return false;
  }

  PtyPair pty_;
};

TEST_F(VarvikOnAFreshPort, RefusedSettingsAreShownAndTheLineEchoesNothing) {
  termios t{};
  ASSERT_EQ(tcgetattr(pty_.slave(), &t), 0);
  ASSERT_EQ(t.c_lflag & (ICANON | ECHO), tcflag_t(ICANON | ECHO)) << "not a fresh tty";
  WriteIni("Ports", "3", pty_.path());
  WriteIni("Com485-Params", "Baud", "0");
  WriteIni("Com485_1-Params", "Port", "4");
  WriteIni("Pos", "Form1", "100,100,469,379");
  WriteIni("Pos", "Form1_1", "800,100,469,379");
  StartVarvik();

  // The first link opens port 3, is refused the settings and says so before
  // any terminal window shows; the port stays open behind the box.
  std::vector<XWindowId> shown;
  ASSERT_TRUE(WaitForVisibleWindows(1, shown));
  const XWindowId box = shown[0];
  EXPECT_NE(windows_->Title(box), "Varvik") << "a terminal window, not the box";
  ASSERT_TRUE(QTest::qWaitFor([&] { return Holds(pty_.path()); }, 10000));
  ASSERT_TRUE(pty_.Send("ECHOTEST\r\n"));
  EXPECT_EQ(pty_.Receive(1, 1000), "") << "the port echoed the line onto the bus";

  // Each answer lets the start go on (port 3 is opened, and refused, once
  // more) until both terminal windows show.
  std::vector<XWindowId> terminals;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        terminals.clear();
        bool asking = false;
        for (const XWindowId w : VisibleWindows()) {
          if (windows_->Title(w) == "Varvik") {
            terminals.push_back(w);
          } else {
            asking = true;
            windows_->SendKeys(w, "Escape");
          }
        }
        return !asking && terminals.size() == 2;
      },
      30000));
  ASSERT_TRUE(pty_.Send("ECHOTEST\r\n"));
  EXPECT_EQ(pty_.Receive(1, 1000), "") << "the port echoed the line onto the bus";

  const XWindowId main =
      windows_->OuterGeometry(terminals[0]).x() < 400 ? terminals[0] : terminals[1];
  windows_->Close(main);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(EndedWithStatusZero());
}

// Closing the question whether to try opening again (by the window
// manager's close button, or Escape) is no Abort: the port is tried again
// and asked about again, before any terminal window shows.
TEST_F(VarvikDesktop, ClosingTheOpenQuestionTriesAgain) {
  WriteIni("Ports", "3", Dir() + "/no-such-device");
  WriteIni("Com485_1-Params", "Port", "4");
  StartVarvik();
  XWindowId asked = 0;
  for (const char* how : {"close", "Escape", ""}) {
    SCOPED_TRACE(std::string("after ") + (asked ? "the box was closed" : "the start"));
    std::vector<XWindowId> shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (shown = VisibleWindows()).size() == 1 && shown[0] != asked; }, 30000));
    asked = shown[0];
    ASSERT_NE(windows_->Title(asked), "Varvik") << "a terminal window, not the question";
    if (how == std::string("close")) windows_->Close(asked);
    if (how == std::string("Escape")) windows_->SendKeys(asked, "Escape");
  }
}

}  // namespace
