// The POSIX serial port with its time and its device calls replaced.
// Reads and writes still go through a real pty; the clock is a fake one that
// jumps to each deadline, so the exact time-out rules run without waiting.
// Modem lines and the transmitter state cannot be shown on a pty: a
// recording stand-in answers them.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <map>
#include <vector>

#include "platform/serial/serialport_posix.h"
#include "serial_pty.h"

namespace {

class FakeSystem : public PosixSerialSystem {
 public:
  explicit FakeSystem(const PtyPair& pty) : pty_(pty) {}

  // Bytes the peer sends when the fake time reaches atMs.
  void SendAt(std::int64_t atMs, std::string bytes) { sends_[atMs * 1000] += std::move(bytes); }

  std::int64_t NowUs() override { return nowUs_; }
  std::int64_t NowMs() const { return nowUs_ / 1000; }

  int Wait(int fd, short events, std::int64_t timeoutUs) override {
    waits_.push_back(timeoutUs);
    if (fd >= 0)
      if (const int ready = RealWait(fd, events, 0); ready != 0) return ready;
    const std::int64_t end = nowUs_ + timeoutUs;
    if (fd < 0 || sends_.empty() || sends_.begin()->first > end) {
      nowUs_ = end;
      return 0;
    }
    // The peer sends before the time-out: wait for the pty to hand it over.
    nowUs_ = sends_.begin()->first;
    pty_.Send(sends_.begin()->second);
    sends_.erase(sends_.begin());
    return RealWait(fd, events, 2'000'000);
  }

  int ChangeModemBits(int, bool raise, int bits) override {
    calls_.push_back(std::string(raise ? "raise" : "drop") + (bits & TIOCM_DTR ? " DTR" : "") +
                     (bits & TIOCM_RTS ? " RTS" : ""));
    return 0;
  }

  int OutputQueue(int, int& count) override {
    if (drainingUsPerByte_ > 0) {
      // A line that takes drainingUsPerByte_ a byte, from drainStartUs_ on.
      count =
          int(std::max<std::int64_t>(0, draining_ - (nowUs_ - drainStartUs_) / drainingUsPerByte_));
      return 0;
    }
    count = queue_.empty() ? stuckQueue_ : queue_.front();
    if (!queue_.empty()) queue_.erase(queue_.begin());
    calls_.push_back("queue " + std::to_string(count));
    return 0;
  }

  int ShiftRegisterEmpty(int, bool& empty) override {
    calls_.push_back("shift register");
    if (lineStatusError_ != 0) return lineStatusError_;
    empty = fullShiftRegister_ == 0;
    if (fullShiftRegister_ > 0) --fullShiftRegister_;
    return 0;
  }

  std::vector<std::string> calls_;
  std::vector<std::int64_t> waits_;
  std::vector<int> queue_;  // counts the output queue shows, then stuckQueue_
  int stuckQueue_ = 0;
  int fullShiftRegister_ = 0;  // looks that see the shift register full
  int lineStatusError_ = 0;
  // Bytes that leave the output queue one every drainingUsPerByte_.
  void Drain(int bytes, std::int64_t usPerByte) {
    draining_ = bytes;
    drainingUsPerByte_ = usPerByte;
    drainStartUs_ = nowUs_;
  }
  int draining_ = 0;
  std::int64_t drainingUsPerByte_ = 0;
  std::int64_t drainStartUs_ = 0;

 private:
  int RealWait(int fd, short events, std::int64_t timeoutUs) {
    return PosixSerialSystem::Wait(fd, events, timeoutUs);
  }

  const PtyPair& pty_;
  std::int64_t nowUs_ = 1'000'000;
  std::map<std::int64_t, std::string> sends_;
};

class SeamPort : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(port.Open(pty.path()));
    ASSERT_TRUE(port.SetLineSettings(LineSettings{}));
    ASSERT_TRUE(port.SetTimeouts(LinkTimeouts()));
    system.calls_.clear();
  }

  PtyPair pty;
  FakeSystem system{pty};
  PosixSerialPort port{system};
};

struct Arrival {
  std::int64_t atMs;
  const char* bytes;
};

struct ReadCase {
  const char* rule;
  std::size_t count;
  std::vector<Arrival> arrivals;
  const char* expected;
  std::int64_t endsAtMs;  // after the call began
};

TEST(SerialPortRead, EndsAtCountIntervalOrTotalDeadline) {
  const ReadCase cases[] = {
      {"count reached ends at once", 3, {{50, "abc"}}, "abc", 50},
      {"three of five: interval after the last byte", 5, {{0, "abc"}}, "abc", 100},
      {"nothing: total 20*5+500", 5, {}, "", 600},
      {"nothing: total 20*100+500", 100, {}, "", 2500},
      {"interval restarts at every byte", 5, {{0, "ab"}, {80, "c"}, {170, "d"}}, "abcd", 270},
      {"interval starts at the first byte", 5, {{300, "a"}}, "a", 400},
      {"bytes in time for each interval until the total",
       30,
       {{0, "a"},
        {90, "b"},
        {180, "c"},
        {270, "d"},
        {360, "e"},
        {450, "f"},
        {540, "g"},
        {630, "h"},
        {720, "i"},
        {810, "j"},
        {900, "k"},
        {990, "l"},
        {1080, "m"}},
       "abcdefghijklm",
       1100},
  };
  for (const ReadCase& c : cases) {
    PtyPair pty;
    FakeSystem system(pty);
    PosixSerialPort port(system);
    ASSERT_TRUE(port.Open(pty.path()));
    ASSERT_TRUE(port.SetLineSettings(LineSettings{}));
    ASSERT_TRUE(port.SetTimeouts(LinkTimeouts()));
    const std::int64_t start = system.NowMs();
    for (const Arrival& a : c.arrivals)
      system.SendAt(start + a.atMs, a.bytes);
    std::string bytes;
    EXPECT_TRUE(port.Read(c.count, bytes)) << c.rule;
    EXPECT_EQ(bytes, c.expected) << c.rule;
    EXPECT_EQ(system.NowMs() - start, c.endsAtMs) << c.rule;
  }
}

TEST_F(SeamPort, ReadWithoutTimeoutsGivesWhatWaitsWhenAskedToReturnAtOnce) {
  ASSERT_TRUE(port.SetTimeouts({SerialTimeouts::kReadReturnAtOnce, 0, 0, 0, 0}));
  ASSERT_TRUE(pty.Send("xy"));
  ASSERT_EQ(WaitForWaiting(port, 2), 2u);
  std::string bytes;
  const std::int64_t start = system.NowMs();
  EXPECT_TRUE(port.Read(5, bytes));
  EXPECT_EQ(bytes, "xy");
  EXPECT_EQ(system.NowMs(), start);
}

TEST_F(SeamPort, WriteGivesUpAtTwentyMsPerByteAndFiveHundred) {
  const std::string data(1 << 20, 'x');  // far more than a pty holds; nobody reads
  const std::int64_t start = system.NowMs();
  std::size_t written = 0;
  EXPECT_EQ(port.Write(data, written).error, SerialError::TimedOut);
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, data.size());
  EXPECT_EQ(system.NowMs() - start, 20 * std::int64_t(data.size()) + 500);
}

TEST_F(SeamPort, OpenDropsDtrAndRtsAndModemLinesFollowTheCalls) {
  port.Close();
  ASSERT_TRUE(port.Open(pty.path()));
  EXPECT_TRUE(port.SetModemLine(ModemLine::Dtr, true));
  EXPECT_TRUE(port.SetModemLine(ModemLine::Rts, true));
  EXPECT_TRUE(port.SetModemLine(ModemLine::Dtr, false));
  EXPECT_TRUE(port.SetModemLine(ModemLine::Rts, false));
  EXPECT_EQ(system.calls_, (std::vector<std::string>{"drop DTR RTS", "raise DTR", "raise RTS",
                                                     "drop DTR", "drop RTS"}));
}

TEST_F(SeamPort, TransmitterWaitIsSkippedWhenNothingWasWritten) {
  std::size_t written = 0;
  EXPECT_TRUE(port.WaitTransmitterEmpty());  // nothing written since open
  EXPECT_TRUE(port.Write("", written));
  EXPECT_TRUE(port.WaitTransmitterEmpty());
  ASSERT_TRUE(port.Write("abc", written));
  ASSERT_TRUE(port.Purge());  // what was written is gone
  EXPECT_TRUE(port.WaitTransmitterEmpty());
  EXPECT_TRUE(system.calls_.empty());

  ASSERT_TRUE(port.Write("abc", written));
  EXPECT_TRUE(port.WaitTransmitterEmpty());
  system.calls_.clear();
  EXPECT_TRUE(port.WaitTransmitterEmpty());  // already waited for those bytes
  EXPECT_TRUE(system.calls_.empty());
}

TEST_F(SeamPort, TransmitterWaitEmptiesTheQueueThenTheShiftRegister) {
  std::size_t written = 0;
  ASSERT_TRUE(port.Write("0123456789", written));
  system.queue_ = {6, 2};
  system.fullShiftRegister_ = 2;
  EXPECT_TRUE(port.WaitTransmitterEmpty());
  EXPECT_EQ(system.calls_,
            (std::vector<std::string>{"queue 6", "queue 2", "queue 0", "shift register",
                                      "shift register", "shift register"}));
}

TEST_F(SeamPort, TransmitterWaitGivesOneCharacterTimeWhereTheDriverCannotTell) {
  ASSERT_TRUE(port.SetLineSettings({1200}));  // 10 bits: 8334 us
  std::size_t written = 0;
  ASSERT_TRUE(port.Write("a", written));
  system.lineStatusError_ = ENOTTY;
  system.waits_.clear();
  const std::int64_t start = system.NowUs();
  EXPECT_TRUE(port.WaitTransmitterEmpty());
  EXPECT_EQ(system.NowUs() - start, 8334);
}

TEST_F(SeamPort, TransmitterWaitIsBoundedByTheWriteTimeout) {
  std::size_t written = 0;
  ASSERT_TRUE(port.Write("0123456789", written));
  system.stuckQueue_ = 4;
  const std::int64_t start = system.NowMs();
  const SerialStatus status = port.WaitTransmitterEmpty();
  EXPECT_EQ(status.error, SerialError::TimedOut);
  EXPECT_EQ(system.NowMs() - start, 20 * 10 + 500);

  ASSERT_TRUE(port.Write("0123456789", written));
  system.stuckQueue_ = 0;
  system.fullShiftRegister_ = 1'000'000;
  EXPECT_EQ(port.WaitTransmitterEmpty().error, SerialError::TimedOut);
}

// However short the write time-out, a slow line gets the time its bytes
// take: dropping RTS earlier would cut the frame. A stuck one is still bounded.
TEST_F(SeamPort, TransmitterWaitLastsAtLeastTheLineTimeOfTheBytes) {
  ASSERT_TRUE(port.SetLineSettings({300}));  // 33334 us a byte; 60 bytes: 2 s
  const std::string frame(60, 'x');
  std::size_t written = 0;
  ASSERT_TRUE(port.Write(frame, written));
  system.Drain(60, 33334);
  const std::int64_t start = system.NowUs();
  EXPECT_TRUE(port.WaitTransmitterEmpty());
  EXPECT_GE(system.NowUs() - start, 60 * 33334 - 33334);

  ASSERT_TRUE(port.Write(frame, written));
  system.Drain(0, 0);
  system.stuckQueue_ = 1;
  const std::int64_t stuckFrom = system.NowUs();
  EXPECT_EQ(port.WaitTransmitterEmpty().error, SerialError::TimedOut);
  EXPECT_EQ(system.NowUs() - stuckFrom, 60 * 33334 + 500'000);
}

}  // namespace
