// The POSIX serial port on real pseudo-terminals.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "platform/serial/serialport_posix.h"
#include "serial_pty.h"

namespace {

using Clock = std::chrono::steady_clock;

// Truncates to whole milliseconds, so a lower bound checked with EXPECT_GE passes only once that
// many milliseconds have really gone by. The steady clock keeps changes of the wall clock out of
// the measured times.
std::int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A port open on the slave of a fresh pty, raw 9600 8N1 with the link's time-outs.
class OpenPort : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so every test of the fixture may take
  // the port as open and configured.
  void SetUp() override {
    ASSERT_FALSE(pty.path().empty());
    // The streamed Open runs only when the assertion has failed: the text printed comes from a
    // second attempt, not from the one that was tested.
    ASSERT_TRUE(port.Open(pty.path())) << port.Open(pty.path()).text;
    ASSERT_TRUE(port.SetLineSettings(LineSettings{}));
    ASSERT_TRUE(port.SetTimeouts(LinkTimeouts()));
  }

  // Declared before the port and so destroyed after it: the pty outlives the port that is open on
  // it.
  PtyPair pty;
  PosixSerialPort port;
};

TEST_F(OpenPort, SecondOpenOfTheDeviceFailsEvenAsRootUntilTheFirstCloses) {
  PosixSerialPort second;
  // The refusal must come back as Busy with the device named in the text, and must leave the
  // second object closed.
  const SerialStatus status = second.Open(pty.path());
  EXPECT_EQ(status.error, SerialError::Busy);
  EXPECT_NE(status.text.find(pty.path()), std::string::npos) << status.text;
  EXPECT_FALSE(second.IsOpen());

  port.Close();
  // The exclusive mark must not outlive the port while someone else holds the tty.
  int exclusive = 1;
  // The question goes through the test's own slave descriptor, which keeps the tty alive after the
  // port has closed. The variable starts at 1, so a call that stored nothing would fail the check.
  ASSERT_EQ(ioctl(pty.slave(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  // The same object that was refused before now opens, so a failed Open must leave nothing in it
  // that blocks a later one.
  EXPECT_TRUE(second.Open(pty.path()));
}

TEST(SerialPortOpen, FailingOnAnotherHoldersLockLeavesTheTtyAsItWas) {
  PtyPair pty;
  // A flock lock belongs to the open file description, not to the process. The lock taken through
  // the pty's descriptor therefore conflicts with one asked for through the port's own, and the
  // test needs no second process.
  ASSERT_EQ(flock(pty.slave(), LOCK_EX | LOCK_NB), 0);  // a holder that does not use TIOCEXCL
  PosixSerialPort port;
  EXPECT_EQ(port.Open(pty.path()).error, SerialError::Busy);
  int exclusive = 1;
  // The tty is still in use by the lock's holder, so an exclusive mark left by the failed Open
  // would shut out others who have every right to open it.
  ASSERT_EQ(ioctl(pty.slave(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
}

TEST(SerialPortOpen, FailuresGiveTheErrorAndTheSystemText) {
  struct Case {
    const char* device;
    SerialError error;
    const char* text;
  };
  // The two cases fail at different steps: the first path does not exist, while /dev/null can be
  // opened but is no terminal. Both must end as NoDevice, with a text that begins with "open" and
  // the device.
  for (const Case& c : {Case{"/dev/no-such-serial", SerialError::NoDevice,
                             "open /dev/no-such-serial: No such file or directory"},
                        Case{"/dev/null", SerialError::NoDevice,
                             "open /dev/null: Inappropriate ioctl for device"}}) {
    PosixSerialPort port;
    const SerialStatus status = port.Open(c.device);
    EXPECT_EQ(status.error, c.error) << c.device;
    EXPECT_EQ(status.text, c.text);
    EXPECT_FALSE(port.IsOpen());
  }
}

// A fresh pty has the kernel's defaults: a terminal that edits lines and
// echoes. The port is raw as soon as it is open, before any line setting.
TEST(SerialPortOpen, AFreshTtyIsRawBeforeAnyLineSetting) {
  PtyPair pty;
  termios t{};
  ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
  // Guards the premise: on a tty that was raw already, the checks after Open would pass without
  // Open having done anything.
  ASSERT_EQ(t.c_lflag & (ICANON | ECHO), tcflag_t(ICANON | ECHO)) << "not a fresh tty";
  PosixSerialPort port;
  ASSERT_TRUE(port.Open(pty.path()));
  // The settings belong to the tty and not to a descriptor, so the pty's slave descriptor shows
  // what the port has set through its own.
  ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | IXANY), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  // With HUPCL set, the last close of the tty would drop the modem control lines.
  EXPECT_EQ(t.c_cflag & HUPCL, 0u);

  ASSERT_TRUE(port.SetTimeouts(LinkTimeouts()));
  ASSERT_TRUE(pty.Send("ECHOTEST\r\n"));
  std::string bytes;
  // Asks for exactly the 10 bytes sent, 8 letters and CR LF, so the read can end by its count.
  // With ICRNL left on, the CR would arrive as a second LF.
  EXPECT_TRUE(port.Read(10, bytes));
  EXPECT_EQ(bytes, "ECHOTEST\r\n") << "bytes arrive as sent, without waiting for a line";
  EXPECT_EQ(pty.Receive(1, 200), "") << "the tty echoed what it received";
}

// Closing does not wait for the peer to take what is queued: it is discarded,
// so that a UART held by flow control or a low rate cannot stall the close.
// A pty shows the discarding (its peer never gets those bytes); the wait
// for the line to drain, which the discarding avoids, happens on UARTs only.
TEST(SerialPortClose, DiscardsWhatWasNotYetSent) {
  PtyPair pty;
  PosixSerialPort port;
  ASSERT_TRUE(port.Open(pty.path()));
  // Only the last value is set, the fixed part of the write's time-out in milliseconds. It ends
  // the write below after 200 ms although nobody reads.
  ASSERT_TRUE(port.SetTimeouts({0, 0, 0, 0, 200}));
  const std::string data(1 << 20, 'x');  // far more than a pty holds; nobody reads yet
  std::size_t written = 0;
  EXPECT_EQ(port.Write(data, written).error, SerialError::TimedOut);
  // The final check compares with half of what was written, which says something only if a good
  // amount was accepted first.
  ASSERT_GT(written, 8192u);
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  const std::string arrived = pty.Receive(written, 300);
  EXPECT_LT(arrived.size(), written / 2) << "the queued bytes were still sent";
}

TEST(SerialPortClosed, EveryOperationSaysNotOpen) {
  PosixSerialPort port;
  LineSettings settings;
  // The outputs start with values no failing call may leave behind: the count must become 0 and
  // the string empty even when the port is not open.
  std::size_t count = 7;
  std::string bytes = "x";
  EXPECT_EQ(port.GetLineSettings(settings).error, SerialError::NotOpen);
  EXPECT_EQ(port.SetLineSettings(settings).error, SerialError::NotOpen);
  EXPECT_EQ(port.SetTimeouts(LinkTimeouts()).error, SerialError::NotOpen);
  EXPECT_EQ(port.BytesWaiting(count).error, SerialError::NotOpen);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(port.Read(3, bytes).error, SerialError::NotOpen);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(port.Write("ab", count).error, SerialError::NotOpen);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(port.Purge().error, SerialError::NotOpen);
  EXPECT_EQ(port.SetModemLine(ModemLine::Dtr, true).error, SerialError::NotOpen);
  EXPECT_EQ(port.WaitTransmitterEmpty().error, SerialError::NotOpen);
}

TEST_F(OpenPort, LineSettingsAreRawAndReadBack) {
  const LineSettings cases[] = {
      {9600, 8, Parity::None, StopBits::One, FlowControl::None},
      {19200, 8, Parity::None, StopBits::Two, FlowControl::None},
      {4800, 8, Parity::None, StopBits::One, FlowControl::RtsCts},
      {38400, 8, Parity::None, StopBits::One, FlowControl::XonXoff},
  };
  for (const LineSettings& wanted : cases) {
    const SerialStatus status = port.SetLineSettings(wanted);
    ASSERT_TRUE(status) << status.text;
    // Starts with values that expose a field the call does not fill in. Baud, data bits and parity
    // match none of the cases; the stop bits and the flow control match one case each and differ
    // in the other three.
    LineSettings actual{1, 1, Parity::Odd, StopBits::Two, FlowControl::RtsCts};
    ASSERT_TRUE(port.GetLineSettings(actual));
    EXPECT_EQ(actual, wanted) << wanted.baud;
  }

  // A pty keeps 8 data bits without parity whatever it is told: the read-back tells.
  const SerialStatus refused = port.SetLineSettings({19200, 7, Parity::Even, StopBits::Two});
  // The system call that sets a terminal reports success if it could make some of the changes, so
  // only a comparison with the settings read back finds this. Here the rate and the two stop bits
  // were taken, 7E was not, and the text shows both sides.
  EXPECT_EQ(refused.error, SerialError::Settings);
  EXPECT_EQ(refused.text, "set the line settings of " + pty.path() +
                              ": asked for 19200 7E2, the device took 19200 8N2");

  // Goes back to the default after XON/XOFF and two stop bits were in use, so the flags checked
  // below must have been cleared, not merely never set.
  ASSERT_TRUE(port.SetLineSettings(LineSettings{}));
  termios t{};
  ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | IXANY), 0u);
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL), tcflag_t(CS8));
  // Without CREAD the tty would receive nothing; CLOCAL makes it ignore the carrier line, which
  // many devices do not drive.
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
}

TEST_F(OpenPort, AnyBaudRateIsSetAndReadBack) {
  // 250000, 12000000 and 12345 have no B constant in termios, so a port that only looked rates up
  // in a table of those would fail here.
  for (std::uint32_t baud : {50u, 115200u, 250000u, 921600u, 3000000u, 12000000u, 12345u}) {
    ASSERT_TRUE(port.SetLineSettings({baud}));
    LineSettings actual;
    ASSERT_TRUE(port.GetLineSettings(actual));
    EXPECT_EQ(actual.baud, baud);
  }
  // termios can express 5 to 8 data bits, so 9 has to be refused, and the text must repeat what
  // was asked for.
  const SerialStatus invalid = port.SetLineSettings({9600, 9});
  EXPECT_EQ(invalid.error, SerialError::Settings);
  EXPECT_NE(invalid.text.find("9600 9N1"), std::string::npos) << invalid.text;
}

TEST_F(OpenPort, BytesWaitingCountsWhatArrivedAndPurgeEmptiesIt) {
  std::size_t waiting = 99;
  ASSERT_TRUE(port.BytesWaiting(waiting));
  EXPECT_EQ(waiting, 0u);
  ASSERT_TRUE(pty.Send("abc"));
  EXPECT_EQ(WaitForWaiting(port, 3), 3u);
  ASSERT_TRUE(pty.Send("de"));
  // Nothing was read in between, so the count adds up: 3 waiting and 2 more make 5.
  EXPECT_EQ(WaitForWaiting(port, 5), 5u);

  ASSERT_TRUE(port.Purge());
  ASSERT_TRUE(port.BytesWaiting(waiting));
  EXPECT_EQ(waiting, 0u);
  // A read now returns what is there without waiting, so the empty result comes at once and not
  // after a deadline.
  ASSERT_TRUE(port.SetTimeouts({SerialTimeouts::kReadReturnAtOnce, 0, 0, 0, 0}));
  std::string bytes;
  EXPECT_TRUE(port.Read(5, bytes));
  EXPECT_EQ(bytes, "");
}

TEST_F(OpenPort, ReadOfFiveWhenThreeArriveEndsOneIntervalAfterTheLastByte) {
  ASSERT_TRUE(pty.Send("abc"));
  ASSERT_EQ(WaitForWaiting(port, 3), 3u);
  // The three bytes are already waiting when the clock starts. At least 100 ms must still pass, so
  // the interval counts from when the read takes them, not from when they arrived.
  const auto start = Clock::now();
  std::string bytes;
  EXPECT_TRUE(port.Read(5, bytes));
  const auto elapsed = MsSince(start);
  EXPECT_EQ(bytes, "abc");
  EXPECT_GE(elapsed, 100);
  EXPECT_LT(elapsed, 400);  // far below the 600 ms total: the interval ended it
}

TEST_F(OpenPort, ReadThatGetsNothingEndsAtTheTotalDeadline) {
  const auto start = Clock::now();
  std::string bytes = "old";
  // A read that times out is a success with fewer bytes than asked for, here none, and it must
  // clear what the string held before.
  EXPECT_TRUE(port.Read(5, bytes));
  const auto elapsed = MsSince(start);
  EXPECT_EQ(bytes, "");
  // 20 ms for each of the 5 bytes asked for and 500 ms on top make 600 ms. The 100 ms interval
  // must not run before a first byte has come, or the read would end far too early.
  EXPECT_GE(elapsed, 20 * 5 + 500);
  EXPECT_LT(elapsed, 20 * 5 + 500 + 400);
}

TEST_F(OpenPort, ReadOfWhatWaitsEndsAtOnceAndLeavesTheRest) {
  ASSERT_TRUE(pty.Send("hello world"));
  ASSERT_EQ(WaitForWaiting(port, 11), 11u);
  const auto start = Clock::now();
  std::string bytes;
  EXPECT_TRUE(port.Read(5, bytes));
  EXPECT_LT(MsSince(start), 100);  // less than any time-out
  EXPECT_EQ(bytes, "hello");
  std::size_t waiting = 0;
  ASSERT_TRUE(port.BytesWaiting(waiting));
  EXPECT_EQ(waiting, 6u);
}

TEST_F(OpenPort, WrittenBytesReachThePeer) {
  std::string data;
  // Every byte value goes through, among them LF, which output processing would turn into CR LF,
  // and the XON and XOFF characters.
  for (int i = 0; i < 256; ++i)
    data += char(i);
  std::size_t written = 0;
  EXPECT_TRUE(port.Write(data, written));
  EXPECT_EQ(written, data.size());
  EXPECT_EQ(pty.Receive(data.size()), data);
  EXPECT_TRUE(port.WaitTransmitterEmpty());
}

TEST_F(OpenPort, WriteThatCannotFinishEndsAtItsDeadlineWithTheCountWritten) {
  // The write's time for each byte is 0, so its deadline is 300 ms whatever the size of the data.
  ASSERT_TRUE(port.SetTimeouts({100, 20, 500, 0, 300}));
  const std::string data(1 << 20, 'x');  // far more than a pty holds; nobody reads
  const auto start = Clock::now();
  std::size_t written = 0;
  const SerialStatus status = port.Write(data, written);
  const auto elapsed = MsSince(start);
  EXPECT_EQ(status.error, SerialError::TimedOut);
  // The count must be right along with the error: it tells the caller how much of the data was
  // accepted before the deadline.
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, data.size());
  EXPECT_GE(elapsed, 300);
  EXPECT_LT(elapsed, 300 + 400);
}

// Thread CPU time in milliseconds.
std::int64_t ThreadCpuMs() {
  timespec t{};
  // This clock counts the calling thread only, so both readings have to be taken on the thread
  // that does the read.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

TEST_F(OpenPort, VanishingPeerEndsAReadWithAnErrorAndNoBusyLoop) {
  ASSERT_TRUE(port.SetTimeouts({}));  // no time-out: only the hang-up can end the read
  SerialStatus status;
  std::string bytes;
  std::int64_t cpuMs = 0;
  std::thread reader([&] {
    const std::int64_t cpuStart = ThreadCpuMs();
    status = port.Read(10, bytes);
    cpuMs = ThreadCpuMs() - cpuStart;
  });
  ASSERT_TRUE(pty.Send("ab"));
  // A read that spun would burn close to 300 ms of CPU time in this pause, well above the 100 ms
  // allowed below.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pty.CloseMaster();
  // The reader writes status, bytes and cpuMs without a lock; the join is what makes it sound to
  // look at them here.
  reader.join();
  EXPECT_EQ(status.error, SerialError::Disconnected) << status.text;
  // What arrived before the hang-up is handed over together with the error, not dropped.
  EXPECT_EQ(bytes, "ab");
  EXPECT_LT(cpuMs, 100) << "the read spun while waiting";

  // Later calls fail at once instead of hanging.
  const auto start = Clock::now();
  EXPECT_EQ(port.Read(10, bytes).error, SerialError::Disconnected);
  std::size_t written = 0;
  EXPECT_EQ(port.Write("x", written).error, SerialError::Disconnected);
  EXPECT_LT(MsSince(start), 100);
}

TEST_F(OpenPort, ModemLinesAreUnsupportedOnAPty) {
  const SerialStatus status = port.SetModemLine(ModemLine::Rts, true);
  // The same system error that makes Open report NoDevice for /dev/null means Unsupported here:
  // the port is fine, it only lacks the lines.
  EXPECT_EQ(status.error, SerialError::Unsupported);
  EXPECT_EQ(status.text, "raise RTS on " + pty.path() + ": Inappropriate ioctl for device");
}

}  // namespace
