// The link's port on real pseudo-terminals: opening and its retry question,
// exclusivity, bytes waiting, receiving with its time-outs, and the Port and
// Baud settings. The recording port (a forwarder) shows which calls were made.
#include <gtest/gtest.h>
#include <termios.h>

#include <QTest>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "KParam/tkparam.h"
#include "linkfixture.h"
#include "platform/forms/settingslocation.h"
#include "platform/serial/deviceaccess.h"
#include "platform/serial/serialbaud_posix.h"

namespace {

using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

int ElapsedMs(Clock::time_point start) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

using PortConnection = LinkOnPtys;

TEST_F(PortConnection, OpensRaw8N1AtTheBaudWithTheLinkTimeouts) {
  Record();
  TCom485& link = *NewLink();
  EXPECT_FALSE(link.Opened());
  ASSERT_TRUE(link.OpenPort());
  EXPECT_TRUE(link.Opened());
  EXPECT_EQ(calls_, (Strings{"open " + pty3.path(), "timeouts 100 20 500 20 500", "get line",
                             "set line 9600 8N1"}));
  termios t{};
  ASSERT_EQ(tcgetattr(pty3.slave(), &t), 0);
  std::uint32_t baud = 0;
  EXPECT_EQ(GetBaudRate(pty3.slave(), baud), 0);
  EXPECT_EQ(baud, 9600u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t(CS8));
  EXPECT_TRUE(boxes.Shown().empty());
  EXPECT_TRUE(errors_.empty());

  calls_.clear();
  EXPECT_TRUE(link.OpenPort()) << "an open link opens again";
  EXPECT_EQ(calls_.front(), "close");
  link.ClosePort();
  EXPECT_FALSE(link.Opened());
}

// The figures of 9600 baud, each lengthened below it by the line time a byte
// takes beyond 9600's, so that no deadline is shorter than the bytes' time on
// the line plus its margin.
TEST_F(PortConnection, TimeoutsFollowTheBaudRateBelow9600) {
  const struct {
    int baud;
    SerialTimeouts timeouts;
  } cases[] = {
      {115200, {100, 20, 500, 20, 500}},
      {9600, {100, 20, 500, 20, 500}},
      {0, {100, 20, 500, 20, 500}},
      {1200, {100 + 8, 20 + 8, 500, 20 + 8, 500}},  // 8.33 ms a byte, 7.29 more
      {300, {100 + 33, 20 + 33, 500, 20 + 33, 500}},
      {50, {100 + 199, 20 + 199, 500, 20 + 199, 500}},  // 200 ms a byte
  };
  for (const auto& c : cases)
    EXPECT_EQ(LinkTimeoutsFor(c.baud), c.timeouts) << c.baud;

  Record();
  TCom485& link = *NewLink();
  link.SetBaud(300);
  ASSERT_TRUE(link.OpenPort());
  EXPECT_EQ(calls_[1], "timeouts 133 53 500 53 500");
}

// Abort/Retry is asked once per failed attempt and each attempt is reported;
// without ShowErrors there is one silent attempt.
TEST_F(PortConnection, FailedOpenAsksAndReportsOncePerAttempt) {
  struct Case {
    const char* name;
    bool heldByOtherLink;
    bool showErrors;
    std::vector<int> answers;
    int attempts;
  } const cases[] = {
      {"held by the other link, retried twice", true, true, {mrRetry, mrRetry, mrAbort}, 3},
      {"no device, box closed once", false, true, {mrClosedBox, mrAbort}, 2},
      {"held, ShowErrors off", true, false, {}, 1},
      {"no device, ShowErrors off", false, false, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCom485& holder = *NewLink();
    if (c.heldByOtherLink) {
      ASSERT_TRUE(holder.OpenPort());
    }
    MapPort(3, c.heldByOtherLink ? pty3.path() : "/nonexistent/ttyS2");
    TCom485& link = *NewLink();
    link.SetShowErrors(c.showErrors);
    ClearRecords();
    boxes.Clear();
    for (int answer : c.answers)
      boxes.Answer(answer);

    EXPECT_FALSE(link.OpenPort());
    EXPECT_FALSE(link.Opened());
    const int asked = c.showErrors ? c.attempts : 0;
    ASSERT_EQ(int(boxes.Shown().size()), asked);
    for (const MessageBoxRequest& box : boxes.Shown()) {
      EXPECT_EQ(box.text, "Error opening COM3: ");
      EXPECT_EQ(box.type, mtWarning);
      EXPECT_EQ(box.buttons, (TMsgDlgButtons{mbAbort, mbRetry}));
    }
    EXPECT_EQ(errors_, Strings(c.attempts, "Com485-3:Can not open port 3"));

    // A closed link reads nothing, sends nothing and says nothing.
    ClearRecords();
    std::string r = "x";
    EXPECT_EQ(link.InCount(), 0);
    link.Receive(5, r);
    EXPECT_EQ(r, "");
    EXPECT_FALSE(link.Send("AB"));
    EXPECT_TRUE(errors_.empty() && debugs_.empty());
    DestroyLinks();
    MapPort(3, pty3.path());
  }
}

// On a tty that still has the kernel's defaults (a terminal that echoes), a
// refused setting leaves the port open and raw: what the line brings is
// read as it came and never sent back onto the line.
TEST_F(PortConnection, SettingsTheDeviceRefusesAreAskedAboutOnceAndLeaveThePortOpenAndRaw) {
  termios t{};
  ASSERT_EQ(tcgetattr(pty3.slave(), &t), 0);
  ASSERT_EQ(t.c_lflag & (ICANON | ECHO), tcflag_t(ICANON | ECHO)) << "not a fresh tty";
  WriteIni("Com485-Params", "Baud", "0");
  TCom485& link = *NewLink();
  link.SetShowErrors(false);
  boxes.Answer(mrRetry);  // not used: nothing is tried again
  EXPECT_FALSE(link.OpenPort());
  EXPECT_TRUE(link.Opened());
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "Error setting COM3: ");
  EXPECT_EQ(boxes.Shown()[0].detail,
            "set the line settings of " + pty3.path() + ": 0 8N1 is invalid");
  EXPECT_EQ(boxes.Shown()[0].type, mtWarning);
  EXPECT_EQ(boxes.Shown()[0].buttons, (TMsgDlgButtons{mbAbort, mbRetry}));

  ASSERT_TRUE(pty3.Send("ECHOTEST\r\n"));
  ASSERT_EQ(WaitForInCount(link, 10), 10) << "bytes wait without a whole line";
  std::string r;
  link.Receive(10, r);
  EXPECT_EQ(r, "ECHOTEST\r\n");
  EXPECT_EQ(pty3.Receive(1, 300), "") << "the port echoed the line";
}

// A port left open by a failed setting still reads within the link's
// time-outs: a send that waits for an echo that never comes ends with the
// shortfall and does not hold the window. The pty refuses baud 0; a port
// whose time-outs are refused is a stand-in (a pty takes any). Bytes come
// late from a watchdog so that a wait without a deadline ends and fails.
TEST_F(PortConnection, AnEchoWaitEndsWithinTheTimeoutsWhateverFailedAtTheOpen) {
  class TimeoutsRefusedPort : public RecordingPort {
   public:
    using RecordingPort::RecordingPort;
    SerialStatus SetTimeouts(const SerialTimeouts&) override {
      return {SerialError::Io, EINVAL, "set the time-outs: refused"};
    }
  };
  struct Case {
    const char* name;
    const char* baud;
    bool timeoutsRefused;
  } const cases[] = {
      {"line settings refused", "0", false},
      {"time-outs refused", "9600", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni("Com485-Params", "Baud", c.baud);
    LinkPlatform platform = CurrentLinkPlatform();
    if (c.timeoutsRefused)
      platform.NewPort = [this] { return std::make_unique<TimeoutsRefusedPort>(calls_); };
    const LinkPlatform previous = SetLinkPlatform(platform);
    TCom485& link = *NewLink();
    SetLinkPlatform(previous);
    link.CBWaitSame->SetState(cbChecked);
    if (!c.timeoutsRefused) boxes.Answer(mrAbort);  // "Error setting COM3"
    link.OpenPort();
    ASSERT_TRUE(link.Opened());
    errors_.clear();

    std::mutex mutex;
    std::condition_variable ended;
    bool sendEnded = false;
    std::thread watchdog([&] {
      std::unique_lock lock(mutex);
      if (!ended.wait_for(lock, std::chrono::seconds(4), [&] { return sendEnded; }))
        pty3.Send("XY");
    });
    EXPECT_TRUE(link.Send("AB"));
    {
      const std::lock_guard lock(mutex);
      sendEnded = true;
    }
    ended.notify_all();
    watchdog.join();
    EXPECT_EQ(pty3.Receive(2), "AB");
    ASSERT_FALSE(errors_.empty());
    EXPECT_EQ(errors_.front(), "Com485-3:Wait 2 got 0:");
    DestroyLinks();
    pty3.Receive(2, 100);
  }
}

// The box says what was tried on which device and what the system said; a
// refused permission also says what to do about it. Root is never refused a
// device, so that case runs on a stand-in whose open is refused.
TEST_F(PortConnection, OpenFailureBoxesSayWhatTheSystemSaid) {
  class RefusedPort : public RecordingPort {
   public:
    using RecordingPort::RecordingPort;
    SerialStatus Open(const std::string& device) override {
      return {SerialError::Denied, EACCES, "open " + device + ": " + std::strerror(EACCES)};
    }
  };
  struct Case {
    const char* name;
    std::string device;
    bool held, refused;
    std::string detail;
  } const cases[] = {
      {"no device", "/nonexistent/ttyS2", false, false,
       "open /nonexistent/ttyS2: No such file or directory"},
      {"held by the other link", pty3.path(), true, false, "open " + pty3.path() + ": in use"},
      {"permission refused", pty4.path(), false, true,
       "open " + pty4.path() + ": Permission denied\n" + DeniedAccessAdvice(pty4.path())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapPort(3, c.device);
    TCom485& holder = *NewLink();
    if (c.held) {
      ASSERT_TRUE(holder.OpenPort());
    }
    LinkPlatform platform = CurrentLinkPlatform();
    if (c.refused) platform.NewPort = [this] { return std::make_unique<RefusedPort>(calls_); };
    const LinkPlatform previous = SetLinkPlatform(platform);
    TCom485& link = *NewLink();
    SetLinkPlatform(previous);
    boxes.Clear();
    boxes.Answer(mrAbort);
    EXPECT_FALSE(link.OpenPort());
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Error opening COM3: ");
    EXPECT_EQ(boxes.Shown()[0].detail, c.detail);
    DestroyLinks();
  }
}

TEST_F(PortConnection, InCountGivesTheBytesWaiting) {
  TCom485& link = *NewLink();
  EXPECT_EQ(link.InCount(), 0) << "closed";
  ASSERT_TRUE(link.OpenPort());
  EXPECT_EQ(link.InCount(), 0);
  pty3.Send("hello");
  EXPECT_EQ(WaitForInCount(link, 5), 5);
}

// Told on the window's thread, once for each silence after bytes, and only
// while a length is set.
TEST_F(PortConnection, LineQuietIsToldOnceAfterEachSilenceWhileItsLengthIsSet) {
  TCom485& link = *NewLink();
  ASSERT_TRUE(link.OpenPort());
  int quiet = 0;
  QObject::connect(&link, &TCom485::LineQuiet, [&] { ++quiet; });
  pty3.Send("a");
  ASSERT_EQ(WaitForInCount(link, 1), 1);
  link.SetQuietAfter(std::chrono::milliseconds(5));
  for (int silence = 1; silence <= 2; ++silence) {
    pty3.Send("bc");
    ASSERT_TRUE(QTest::qWaitFor([&] { return quiet >= silence; }, 5000)) << silence;
  }
  QTest::qWait(50);
  EXPECT_EQ(quiet, 2) << "once a silence; none for the byte before the length was set";
  link.SetQuietAfter(std::chrono::microseconds(0));
  pty3.Send("d");
  ASSERT_EQ(WaitForInCount(link, 6), 6);
  QTest::qWait(50);
  EXPECT_EQ(quiet, 2);
}

// The read ends at its count, 100 ms after the last byte, or 20 ms a byte +
// 500 ms after it began; a shortfall is reported with ShowErrors.
TEST_F(PortConnection, ReceiveEndsAtCountGapOrTotalTimeOut) {
  struct Case {
    const char* name;
    bool showErrors;
    int wanted;
    const char* arrives;
    int minMs, maxMs;
    Strings errors;
  } const cases[] = {
      {"all arrive", true, 3, "ABC", 0, 400, {}},
      {"3 of 5: the gap ends it", true, 5, "ABC", 90, 550, {"Com485-3:Wait 5 got 3:41 42 43 "}},
      {"none: the total ends it", true, 5, "", 580, 3000, {"Com485-3:Wait 5 got 0:"}},
      {"3 of 5 without ShowErrors", false, 5, "ABC", 90, 550, {}},
      {"0 wanted", true, 0, "", 0, 400, {}},
  };
  TCom485& link = *NewLink();
  ASSERT_TRUE(link.OpenPort());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link.SetShowErrors(c.showErrors);
    link.PurgePort();
    pty3.Send(c.arrives);
    WaitForInCount(link, int(strlen(c.arrives)));
    ClearRecords();
    std::string r;
    const auto start = Clock::now();
    link.Receive(c.wanted, r);
    const int ms = ElapsedMs(start);
    EXPECT_EQ(r, c.arrives);
    EXPECT_GE(ms, c.minMs);
    EXPECT_LT(ms, c.maxMs);
    EXPECT_EQ(errors_, c.errors);
    EXPECT_EQ(debugs_, Strings{"Com485-3:Read : " + HexDump(c.arrives)});
    EXPECT_FALSE(link.InUse());
  }
}

TEST_F(PortConnection, ReceiveTakesAtMost255AndLeavesTheRestQueued) {
  TCom485& link = *NewLink();
  ASSERT_TRUE(link.OpenPort());
  std::string sent;
  for (int i = 0; i < 300; ++i)
    sent += char(i);
  pty3.Send(sent);
  ASSERT_EQ(WaitForInCount(link, 300), 300);
  std::string r;
  link.Receive(300, r);
  EXPECT_EQ(r, sent.substr(0, 255));
  EXPECT_EQ(link.InCount(), 45);
  link.Receive(45, r);
  EXPECT_EQ(r, sent.substr(255));
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(PortConnection, PortAndBaudReopenOnlyWhenTheyChangeOnAnOpenLink) {
  Record();
  TCom485& link = *NewLink();
  struct Step {
    const char* name;
    std::function<void()> act;
    Strings calls;
    int port, baud;
  } const steps[] = {
      {"Baud on a closed link", [&] { link.SetBaud(19200); }, {}, 3, 19200},
      {"OpenPort uses it",
       [&] { link.OpenPort(); },
       {"open " + pty3.path(), "timeouts 100 20 500 20 500", "get line", "set line 19200 8N1"},
       3,
       19200},
      {"the same Port", [&] { link.SetPort(3); }, {}, 3, 19200},
      {"the same Baud", [&] { link.SetBaud(19200); }, {}, 3, 19200},
      {"a new Port",
       [&] { link.SetPort(4); },
       {"close", "open " + pty4.path(), "timeouts 100 20 500 20 500", "get line",
        "set line 19200 8N1"},
       4,
       19200},
      {"a new Baud",
       [&] { link.SetBaud(115200); },
       {"close", "open " + pty4.path(), "timeouts 100 20 500 20 500", "get line",
        "set line 115200 8N1"},
       4,
       115200},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    calls_.clear();
    s.act();
    EXPECT_EQ(calls_, s.calls);
    EXPECT_EQ(link.Port(), s.port);
    EXPECT_EQ(link.Baud(), s.baud);
  }
  std::uint32_t baud = 0;
  EXPECT_EQ(GetBaudRate(pty4.slave(), baud), 0);
  EXPECT_EQ(baud, 115200u);
  auto other = CreateSerialPort();
  EXPECT_TRUE(other->Open(pty3.path())) << "the old port was given up";
  EXPECT_EQ(ReadIni("Com485-Params", "Port"), "<absent>") << "stored only at the end";
}

// Section Ports of the program's INI file names the device of a port number.
TEST_F(PortConnection, SystemDeviceOfAPortNumberComesFromSectionPorts) {
  Record();
  LinkPlatform platform = CurrentLinkPlatform();
  platform.DevicePath = nullptr;
  const LinkPlatform previous = SetLinkPlatform(platform);
  WriteIni("Ports", "3", pty4.path());  // not the device the fixture maps
  TCom485& link = *NewLink();
  link.SetShowErrors(false);  // another device would fail at once, not ask
  ASSERT_TRUE(link.OpenPort());
  SetLinkPlatform(previous);
  EXPECT_EQ(calls_.front(), "open " + pty4.path());
  EXPECT_TRUE(link.Send("AB"));
  EXPECT_EQ(pty4.Receive(2), "AB");
}

// A device the command line gives for the run comes first, and its INI file
// replaces the program's.
TEST_F(PortConnection, SystemDeviceOfAPortNumberComesFromTheCommandLineElseSectionPorts) {
  LinkPlatform platform = CurrentLinkPlatform();
  platform.DevicePath = nullptr;
  const LinkPlatform previous = SetLinkPlatform(platform);
  WriteIni("Ports", "3", pty3.path());
  EXPECT_TRUE(NewLink()->OpenPort());
  DestroyLinks();
  WriteIni("Com485-Params", "Port", "marker");  // what the next link must not touch

  const std::string given = QDir::currentPath().toStdString() + "/given.ini";
  TIniFile(given).WriteString("Ports", "3", pty4.path());
  TIniFile(given).WriteString("Ports", "4", "/nonexistent/tty");
  SetSettingsLocation({given, {{4, pty3.path()}}});
  EXPECT_EQ(CurrentLinkPlatform().DevicePath(3), pty4.path());
  EXPECT_EQ(CurrentLinkPlatform().DevicePath(4), pty3.path());
  EXPECT_EQ(CurrentLinkPlatform().DevicePath(5), "/dev/ttyS4");
  EXPECT_TRUE(NewLink()->OpenPort());
  DestroyLinks();  // stores its settings in the given file, beside Ports as it was
  SetSettingsLocation({});
  SetLinkPlatform(previous);
  EXPECT_EQ(TIniFile(given).ReadString("Com485-Params", "Port", "<absent>"), "3");
  EXPECT_EQ(TIniFile(given).ReadString("Ports", "4", "<absent>"), "/nonexistent/tty");
  EXPECT_EQ(ReadIni("Com485-Params", "Port"), "marker");
}

TEST_F(PortConnection, PublishedPropertiesReadAsSet) {
  TCom485& link = *NewLink();
  link.setProperty("ResponseTime", 250);
  EXPECT_EQ(link.property("ResponseTime").toInt(), 0);
  link.setProperty("EndOfResponse", QString(300, 'e'));
  EXPECT_EQ(link.EndOfResponse(), std::string(255, 'e'));
  EXPECT_FALSE(link.property("TimedOut").toBool());
  EXPECT_TRUE(link.property("ShowErrors").toBool());
  EXPECT_FALSE(link.property("Opened").toBool());
  link.setProperty("Port", 4);
  EXPECT_EQ(link.ParamPort->Value(), 4);
  EXPECT_EQ(link.ErrorSink(), nullptr);
}

}  // namespace
