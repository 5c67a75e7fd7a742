// What the status line says, the response time it shows, and the pacing of
// its refreshes and of the views' repaints.
#include "terminal/statusline.h"

#include <gtest/gtest.h>

#include <QTest>

#include "terminal/pacedaction.h"
#include "terminal/responsetimer.h"

namespace {

using namespace std::chrono_literals;

// The baseline the cases copy and then alter by a field or two. Fields not set here keep their
// defaults, and the expected texts lean on those: zero counts, and a dash where no response has
// been timed.
StatusFacts OpenPort3() {
  StatusFacts f;
  f.port = 3;
  f.device = "/dev/ttyUSB0";
  f.baud = 9600;
  f.open = true;
  return f;
}

TEST(StatusText, SaysThePortsStateTrafficAndResponseFirstThenTheRest) {
  // The part between the state and the baud rate while nothing has been counted or timed; cases
  // that change a number spell their line out instead.
  const std::string counts = " | RX 0 TX 0 | echo err 0 | resp \u2013";
  const std::string rest = " | 9600 baud | /dev/ttyUSB0";
  StatusFacts closed = OpenPort3();
  closed.open = false;
  StatusFacts cannot = closed;
  // The failed step and the device path before the colon are left out of the line, which keeps the
  // system's reason: "cannot open: No such file or directory".
  cannot.openError = "open /dev/ttyUSB0: No such file or directory";
  StatusFacts badSettings = OpenPort3();
  // The same field on a port that did open: the state stays "open" and the reason follows it after
  // a comma.
  badSettings.openError = "set the line settings of /dev/ttyUSB0: Invalid argument";
  StatusFacts busy = OpenPort3();
  busy.received = 1234;
  busy.sent = 56;
  busy.echoErrors = 2;
  // Shown in milliseconds with one decimal, so 12345 us reads "12.3 ms".
  busy.response = 12345us;
  busy.capture = "port3-20261216-101500.bin";
  busy.answering = "slave 17";
  StatusFacts rs485 = OpenPort3();
  rs485.rs485BySystem = true;
  StatusFacts trimmed = OpenPort3();
  trimmed.received = 70000000;
  // Dropped bytes get an entry of their own and are not taken off the received count, which still
  // reads 70000000.
  trimmed.dropped = 3145728;
  StatusFacts behind = OpenPort3();
  behind.capture = "port3-20261216-101500.bin";
  // The trouble stands ahead of the response time, while the capture's file name keeps its later
  // place after the baud rate.
  behind.captureTrouble = "capture: disk behind, 10 bytes not written";
  const struct {
    StatusFacts facts;
    std::string expected;
  } cases[] = {
      {OpenPort3(), "Port 3 | open" + counts + rest},
      {closed, "Port 3 | closed" + counts + rest},
      {cannot, "Port 3 | cannot open: No such file or directory" + counts + rest},
      {badSettings, "Port 3 | open, Invalid argument" + counts + rest},
      {rs485, "Port 3 | open" + counts + " | 9600 baud | kernel RS-485 on | /dev/ttyUSB0"},
      {busy,
       "Port 3 | open | RX 1234 TX 56 | echo err 2 | resp 12.3 ms | 9600 baud | slave 17 | "
       "capture port3-20261216-101500.bin | /dev/ttyUSB0"},
      {trimmed,
       "Port 3 | open | RX 70000000 TX 0 | echo err 0 | dropped oldest 3145728 | resp \u2013" +
           rest},
      {behind,
       "Port 3 | open | RX 0 TX 0 | echo err 0 | capture: disk behind, 10 bytes not written | "
       "resp \u2013 | 9600 baud | capture port3-20261216-101500.bin | /dev/ttyUSB0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StatusText(c.facts), c.expected);
}

TEST(StatusText, AConnectionTextAndCountersFromOutsideTakeTheirPlaces) {
  // The given text replaces "open" though the facts say the port is open. Counters follow the
  // traffic in the order given, and one at zero is shown too.
  EXPECT_EQ(StatusText(OpenPort3(), "disconnected", {{"repeats", 3}, {"gaps", 0}}),
            "Port 3 | disconnected | RX 0 TX 0 | repeats 3 | gaps 0 | echo err 0 | "
            "resp \u2013 | 9600 baud | /dev/ttyUSB0");
}

TEST(StatusLine, ShowsWhatItsSettersSayOnceRefreshed) {
  StatusLine line;
  // Wide enough for the whole text, so that text() can equal FullText() below; a narrower line
  // would be shortened.
  line.resize(2000, line.height());
  line.Facts = [] { return OpenPort3(); };
  line.SetConnectionText("disconnected");
  line.SetCounter("repeats", 1);
  line.SetCounter("repeats", 2);
  EXPECT_TRUE(line.FullText().isEmpty()) << "built when due, not at each change";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !line.FullText().isEmpty(); }, 5000));
  EXPECT_TRUE(line.FullText().contains("| disconnected |"));
  EXPECT_TRUE(line.FullText().contains("| repeats 2 |"));
  EXPECT_EQ(line.text(), line.FullText());
  // An empty connection text gives the place back to the port's own state. Refresh builds the text
  // at once, without waiting for the event loop.
  line.SetConnectionText("");
  line.Refresh();
  EXPECT_TRUE(line.FullText().contains("| open |"));
}

TEST(StatusLine, ALongDeviceNameGivesUpItsMiddleAndANarrowLineKeepsPortStateAndCounts) {
  StatusLine line;
  StatusFacts facts = OpenPort3();
  facts.device = "/dev/serial/by-id/usb-0403_6001_A12345-if00-port0";
  line.Facts = [&] { return facts; };
  // Qt holds back a hidden widget's resize event until it is shown, so the line must be visible
  // before the resizes below can shorten its text.
  line.show();
  line.Refresh();
  const QString all = line.FullText();
  // Short by 100 pixels, which the device name alone can give up: its end "port0" stays and an
  // ellipsis marks the cut.
  line.resize(line.fontMetrics().horizontalAdvance(all) - 100, line.height());
  EXPECT_TRUE(line.text().startsWith("Port 3 | open | RX 0 TX 0 | echo err 0 | resp \u2013 | "))
      << line.text().toStdString();
  EXPECT_TRUE(line.text().endsWith("port0")) << line.text().toStdString();
  EXPECT_TRUE(line.text().contains(QChar(0x2026))) << line.text().toStdString();
  // Measured in the line's own font to end inside the echo entry, so the check holds whatever font
  // the machine has.
  line.resize(line.fontMetrics().horizontalAdvance("Port 3 | open | RX 0 TX 0 | echo"),
              line.height());
  EXPECT_TRUE(line.text().startsWith("Port 3 | open | RX 0 TX 0")) << line.text().toStdString();
  EXPECT_FALSE(line.text().contains("baud")) << line.text().toStdString();
  // The tooltip still carries the whole text after both cuts.
  EXPECT_EQ(line.toolTip(), all);
}

TEST(ResponseTimer, TimesTheFirstByteThatIsNotTheEcho) {
  using Clock = ResponseTimer::Clock;
  const Clock::time_point end{1s};
  // Each case sends "AB" and feeds the reads in order. Bytes matching the sent ones are passed
  // over as echo unless echoRead says the echo was already taken: "A" then counts as an answer, at
  // 3 ms. In "ABx" the x takes the time of its read, 2 ms.
  const struct {
    const char* name;
    bool echoRead;
    std::vector<std::pair<std::string, Clock::duration>> reads;  // bytes, time after the end
    std::optional<Clock::duration> expected;
  } cases[] = {
      {"echo, then the answer", false, {{"AB", 1ms}, {"x", 5ms}}, 5ms},
      {"echo and answer in one read", false, {{"ABx", 2ms}}, 2ms},
      {"the echo check took the echo", true, {{"A", 3ms}}, 3ms},
      {"only the echo", false, {{"A", 1ms}, {"B", 2ms}}, std::nullopt},
      {"no echo on the line", false, {{"x", 4ms}, {"y", 9ms}}, 4ms},
      {"nothing came", false, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    ResponseTimer timer;
    // The send begins 1 ms before its end, yet the expected times count from the end: a response
    // measured from the beginning would come out 1 ms too long.
    timer.Sent("AB", c.echoRead, end - 1ms, end);
    for (const auto& [bytes, after] : c.reads)
      timer.Received(bytes, end + after);
    EXPECT_EQ(timer.Last(), c.expected) << c.name;
  }
}

TEST(ResponseTimer, ANewSendForgetsTheLastResponseAndBytesWithoutASendTimeNothing) {
  ResponseTimer timer;
  timer.Received("x", ResponseTimer::Clock::time_point{1s});
  EXPECT_FALSE(timer.Last());
  // With echoRead true no echo is awaited, so the next byte read after 2 s is the response: "y" at
  // 3 s gives 1 s.
  timer.Sent("A", true, ResponseTimer::Clock::time_point{2s}, ResponseTimer::Clock::time_point{2s});
  timer.Received("w", ResponseTimer::Clock::time_point{1s});
  EXPECT_FALSE(timer.Last()) << "read before the write: no response";
  timer.Received("y", ResponseTimer::Clock::time_point{3s});
  EXPECT_EQ(timer.Last(), 1s);
  timer.Received("z", ResponseTimer::Clock::time_point{4s});
  EXPECT_EQ(timer.Last(), 1s) << "only the first byte counts";
  timer.Sent("A", true, ResponseTimer::Clock::time_point{5s}, ResponseTimer::Clock::time_point{5s});
  EXPECT_FALSE(timer.Last());
}

TEST(PacedAction, RequestsOfOnePassRunItOnceAndALaterOneWaitsItsTurn) {
  int runs = 0;
  PacedAction action(50ms, [&] { ++runs; });
  // No event loop runs during these requests, so they merge into a single run, which comes once
  // qWaitFor lets the loop turn.
  for (int i = 0; i < 100; ++i)
    action.Request();
  EXPECT_EQ(runs, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 5000));
  action.Request();
  EXPECT_TRUE(action.Pending());
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 2; }, 5000));
  EXPECT_FALSE(action.Pending());
  action.Request();
  // Flush runs the pending action at once and clears the request, so it need not wait out the 50
  // ms.
  action.Flush();
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(action.Pending());
}

}  // namespace
