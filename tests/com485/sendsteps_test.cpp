// The steps of each send: kept compactly by the log, and stamped by the
// transmit sequence of a link on a running rs485bus. The bus paces bytes at
// the baud rate, so the echo's times show the line time. DTR and RTS cannot
// be seen on a pty: the link runs on the recording stand-ins, which forward
// every byte to the bus node and only log the modem lines.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "busprocess.h"
#include "com485/sendsteps.h"
#include "linkfixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = SendSteps::Clock;

TEST(SendLog, KeepsEveryStepToTheNanosecondOrAsCloseAsItsLengthAllows) {
  const Clock::time_point begin = Clock::time_point(1h);
  struct Case {
    const char* name;
    std::chrono::nanoseconds longest;
    std::chrono::nanoseconds tolerance;
  } const cases[] = {
      {"a short send, exact", 3'999'999'999ns, 0ns},
      {"8.5 s at 300 baud", 8'500'000'001ns, 2ns},
      {"an hour's transmitter wait", 3600s, 1us},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendSteps send(begin, std::string(300, 'A'), 9600);
    send.written = 7;
    send.Stamp(SendStep::WriteStarted, begin + 17ns);
    send.Stamp(SendStep::Ended, begin + c.longest);
    SendLog log;
    log.Add(send);
    const SendSteps kept = log.At(0);
    EXPECT_EQ(kept.begin, begin);
    EXPECT_NEAR(double((*kept.At(SendStep::WriteStarted) - begin).count()), 17,
                c.tolerance.count());
    EXPECT_NEAR(double((*kept.At(SendStep::Ended) - begin).count()), double(c.longest.count()),
                c.tolerance.count());
    EXPECT_FALSE(kept.At(SendStep::DtrRaised));
    EXPECT_EQ(kept.size, 255u) << "a send holds a short byte string";
    EXPECT_EQ(kept.written, 7u);
    EXPECT_EQ(kept.baud, 9600);
    EXPECT_EQ(kept.head, "AAAAAA");
  }
}

TEST(SendLog, DropsSendsBeforeATimeAndPastItsMemoryWithoutRenumbering) {
  SendLog log;
  for (int i = 0; i < 10; ++i)
    log.Add(SendSteps(Clock::time_point(i * 1s), "A", 9600));
  log.DropOldest(Clock::time_point(3s), 100 * SendLog::kBytesPerSend);
  EXPECT_EQ(log.First(), 3u);
  EXPECT_EQ(log.Count(), 10u);
  EXPECT_EQ(log.At(3).begin, Clock::time_point(3s));
  EXPECT_EQ(log.FirstFrom(Clock::time_point(5500ms)), 6u);
  log.DropOldest(Clock::time_point(0s), 4 * SendLog::kBytesPerSend);
  EXPECT_EQ(log.First(), 6u);
  EXPECT_LE(log.MemoryBytes(), 4 * SendLog::kBytesPerSend);
  log.Clear();
  EXPECT_EQ(log.First(), log.Count());
  EXPECT_EQ(log.Clears(), 1u);
}

TEST(SendLog, LineEndIsTheTransmitterEmptyOrTheWritePlusTheBytesLineTime) {
  const Clock::time_point t0 = Clock::time_point(1s);
  SendSteps send(t0, "0123456789", 9600);
  send.written = 10;
  send.Stamp(SendStep::WriteStarted, t0);
  send.Stamp(SendStep::WriteReturned, t0 + 50us);
  EXPECT_EQ(send.LineEnd() - t0, std::chrono::nanoseconds(10'416'666));
  send.Stamp(SendStep::WriteReturned, t0 + 20ms);
  EXPECT_EQ(send.LineEnd() - t0, 20ms) << "a write that returned late";
  send.Stamp(SendStep::TransmitterEmpty, t0 + 11ms);
  EXPECT_EQ(send.LineEnd() - t0, 11ms);
}

class SendStepsOnTheBus : public LinkFixture {};

TEST_F(SendStepsOnTheBus, ARealSendsStepsComeInTheSequencesOrderAtTimesThatFitTheBaudRate) {
  constexpr int kBaud = 9600;
  QTemporaryDir dir;
  BusProcess bus;
  ASSERT_TRUE(bus.Start(RS485BUS_PATH, {"--dir", dir.path().toStdString(), "--nodes", "3,4",
                                        "--baud", std::to_string(kBaud)}));
  MapPort(3, bus.Link(3));
  Record();
  TCom485& link = *NewLink();
  link.SetBaud(kBaud);
  ASSERT_TRUE(link.OpenPort());
  for (TkCheckBox* option : {link.CBSetDTR, link.CBSetRTS, link.CBWaitTXEmpty, link.CBWaitSame,
                             link.CBClearDTR, link.CBClearRTS})
    option->SetState(cbChecked);

  const std::string data = "0123456789";
  ASSERT_TRUE(link.Send(data));
  ASSERT_EQ(link.Sends().Count(), 1u);
  const SendSteps send = link.Sends().At(0);
  // The first echo byte comes while the line sends, before or after the
  // transmitter is empty: it is checked against the write's start below.
  const SendStep order[] = {
      SendStep::DtrRaised,     SendStep::RtsRaised,        SendStep::WriteStarted,
      SendStep::WriteReturned, SendStep::TransmitterEmpty, SendStep::EchoChecked,
      SendStep::DtrDropped,    SendStep::RtsDropped,       SendStep::Ended};
  Clock::time_point previous = send.begin;
  for (const SendStep step : order) {
    SCOPED_TRACE(std::string(SendStepName(step)));
    ASSERT_TRUE(send.At(step));
    EXPECT_GE(*send.At(step), previous);
    previous = *send.At(step);
  }
  EXPECT_EQ(send.written, data.size());
  EXPECT_FALSE(send.echoDiffers);
  // The echo's first byte took a byte's time on the wire, the whole echo ten.
  const auto byteTime = std::chrono::microseconds(10'000'000 / kBaud);
  const Clock::time_point started = *send.At(SendStep::WriteStarted);
  ASSERT_TRUE(send.At(SendStep::FirstEchoByte));
  EXPECT_GE(*send.At(SendStep::FirstEchoByte) - started, byteTime);
  EXPECT_LE(*send.At(SendStep::FirstEchoByte), *send.At(SendStep::EchoChecked));
  EXPECT_GE(*send.At(SendStep::EchoChecked) - started, 10 * byteTime);
  EXPECT_LT(*send.At(SendStep::EchoChecked) - started, 10 * byteTime + 500ms);
  DestroyLinks();
}

TEST_F(SendStepsOnTheBus, ASendWithoutOptionsHasOnlyItsWriteAndEnd) {
  QTemporaryDir dir;
  BusProcess bus;
  ASSERT_TRUE(bus.Start(RS485BUS_PATH, {"--dir", dir.path().toStdString(), "--nodes", "3"}));
  MapPort(3, bus.Link(3));
  TCom485& link = *NewLink();
  ASSERT_TRUE(link.OpenPort());
  for (TkCheckBox* option : {link.CBSetDTR, link.CBSetRTS, link.CBWaitTXEmpty, link.CBWaitSame,
                             link.CBClearDTR, link.CBClearRTS, link.CBSetPrio})
    option->SetState(cbUnchecked);
  ASSERT_TRUE(link.Send("A"));
  const SendSteps send = link.Sends().At(0);
  for (std::size_t i = 0; i < kSendStepCount; ++i) {
    const auto step = SendStep(i);
    const bool taken = step == SendStep::WriteStarted || step == SendStep::WriteReturned ||
                       step == SendStep::Ended;
    EXPECT_EQ(send.At(step).has_value(), taken) << SendStepName(step);
  }
  EXPECT_EQ(send.head, "A");
  DestroyLinks();
}

}  // namespace
