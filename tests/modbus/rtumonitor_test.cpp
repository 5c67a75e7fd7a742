// Pairing requests with replies, timing checks and counts per device, from
// frames as they were on the line and from reads as a window takes them.
#include "modbus/rtumonitor.h"

#include <gtest/gtest.h>

#include "modbus/hexframes.h"
#include "modbus/rtufeed.h"
#include "support/receivedreads.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

RtuClock::time_point T(int64_t us) {
  return RtuClock::time_point(microseconds(us));
}

// Frames at 115200 baud, each given as (start us, hex without CRC).
struct Line {
  RtuMonitor monitor;
  std::vector<std::string> held;
  int64_t lastEnd = -1;
  Line() { monitor.SetBaudRate(115200); }
  void Frame(int64_t startUs, std::string_view hex, microseconds silence = microseconds(0)) {
    held.push_back(CrcFrame(hex));
    const int64_t endUs = startUs + int64_t(held.back().size()) * 87;
    std::optional<microseconds> gap;
    if (lastEnd >= 0) gap = microseconds(startUs - lastEnd);
    monitor.TakeFrame({held.back(), T(startUs), T(endUs), gap, silence});
    lastEnd = endUs;
  }
  uint16_t Flags(size_t frame) const { return monitor.NoteOf(frame).flags; }
};

// A window's received bytes and the feed that gives their frames to its monitor.
struct Fed {
  ReceivedBytes bytes;
  RtuMonitor monitor;
  RtuFeed feed{monitor};
  Fed(int baud, microseconds gap, microseconds byteTime) {
    bytes.SetFrameGap(gap);
    bytes.SetByteTime(byteTime);
    monitor.SetBaudRate(baud);
  }
  // A read of `piece` taken at `us`.
  void Read(int64_t us, std::string_view piece) {
    bytes.Append(piece, At(us));
    feed.TakeRead(bytes, piece.size(), At(us));
  }
};

TEST(RtuMonitor, PairsEachReplyWithItsRequestAndCountsPerDevice) {
  Line line;
  line.Frame(0, "11 03 00 6B 00 03");              // 0: request, ends at 696
  line.Frame(5696, "11 03 06 02 2B 00 00 00 64");  // 1: its reply after 5 ms
  line.Frame(20000, "11 06 00 01 00 03");          // 2: request
  line.Frame(30696, "11 86 02");                   // 3: its exception, after 10 ms
  line.Frame(40000, "00 06 00 01 00 03");          // 4: broadcast: no reply expected
  line.Frame(50000, "12 03 00 00 00 01");          // 5: request to 18
  line.Frame(60000, "12 04 02 00 01");             // 6: another function: a request
  line.Frame(70000, "11 03 00 00 00 01");          // 7: 17 again; 18 had no reply

  const RtuNote reply = line.monitor.NoteOf(1);
  EXPECT_EQ(reply.Role(), RtuRole::Reply);
  EXPECT_EQ(reply.response, microseconds(5000));
  EXPECT_EQ(RtuNoteText(reply), "reply in 5.000 ms");
  EXPECT_EQ(line.Flags(3), kRtuReply | kRtuException);
  EXPECT_EQ(line.Flags(4), kRtuRequest | kRtuBroadcast);
  EXPECT_EQ(line.Flags(5), kRtuRequest | kRtuNoReply);
  EXPECT_EQ(line.Flags(6), kRtuRequest | kRtuNoReply);
  EXPECT_EQ(RtuNoteText(line.monitor.NoteOf(6)), "no reply");

  const auto& devices = line.monitor.Devices();
  const DeviceCounts& d17 = devices.at(17);
  EXPECT_EQ(d17.requests, 3u);
  EXPECT_EQ(d17.replies, 2u);
  EXPECT_EQ(d17.exceptions, 1u);
  EXPECT_EQ(d17.noReplies, 0u);
  EXPECT_EQ(d17.minResponse, microseconds(5000));
  EXPECT_EQ(d17.maxResponse, microseconds(10000));
  EXPECT_EQ(devices.at(18).requests, 2u);
  EXPECT_EQ(devices.at(18).noReplies, 2u);
  EXPECT_EQ(devices.at(0).requests, 1u);
  EXPECT_EQ(devices.at(0).noReplies, 0u);
  EXPECT_EQ(DeviceCountsText(devices).substr(0, DeviceCountsText(devices).find('\n')),
            "address\trequests\treplies\texceptions\tCRC errors\tno replies\ttiming flags\t"
            "min ms\tmean ms\tmax ms");
  EXPECT_NE(DeviceCountsText(devices).find("\n17\t3\t2\t1\t0\t0\t0\t5.000\t7.500\t10.000\n"),
            std::string::npos);
}

TEST(RtuMonitor, FindsEachRepliesResponseTimeAmongManyFrames) {
  Line line;
  for (int i = 0; i < 1000; ++i) {
    const int64_t start = i * 20'000;
    line.Frame(start, "11 03 00 00 00 01");
    if (i % 3) line.Frame(start + 696 + 2000 + i, "11 03 02 00 07");
  }
  size_t frame = 0;
  for (int i = 0; i < 1000; ++i, ++frame) {
    if (!(i % 3)) continue;
    ++frame;
    ASSERT_EQ(line.monitor.NoteOf(frame).response, microseconds(2000 + i)) << i;
  }
  EXPECT_EQ(line.monitor.NoteOf(0).response, std::nullopt);
  // Two bytes a frame and four a reply, and little more.
  EXPECT_LT(line.monitor.MemoryBytes(), 2 * 2 * line.monitor.Frames() + 4 * 2 * 667);
}

TEST(RtuMonitor, ARequestWithoutReplyInTimeIsNoReplyAndALateAnswerIsNotCounted) {
  Line line;
  line.monitor.SetReplyTimeout(milliseconds(100));
  line.Frame(0, "11 03 00 6B 00 03");
  line.monitor.Advance(T(50'000));
  EXPECT_EQ(line.monitor.NextDeadline(), T(696 + 100'000 + 1));
  line.monitor.Advance(T(100'697));
  EXPECT_EQ(line.Flags(0), kRtuRequest | kRtuNoReply);
  EXPECT_EQ(line.monitor.NextDeadline(), std::nullopt);
  line.Frame(150'000, "11 03 02 00 07");
  EXPECT_EQ(line.Flags(1), kRtuReply | kRtuLate);
  EXPECT_EQ(RtuNoteText(line.monitor.NoteOf(1)).substr(0, 14), "late reply in ");
  EXPECT_EQ(line.monitor.Devices().at(17).replies, 0u);
  EXPECT_EQ(line.monitor.Devices().at(17).noReplies, 1u);
}

TEST(RtuMonitor, TheLinksOwnSendIsARequestOnceWithItsEchoOrWithout) {
  Line line;
  const std::string sent = CrcFrame("11 03 00 6B 00 03");
  line.monitor.TakeOwnSend(sent, T(696));
  line.Frame(0, "11 03 00 6B 00 03");  // the echo
  line.Frame(3000, "11 03 02 00 07");
  EXPECT_EQ(line.Flags(0), kRtuRequest | kRtuOwn);
  EXPECT_EQ(line.Flags(1), kRtuReply);
  // Without an echo (a line that does not hear itself) the reply still pairs.
  line.monitor.TakeOwnSend(CrcFrame("11 03 00 01 00 01"), T(10'000));
  line.Frame(12'000, "11 03 02 00 07");
  EXPECT_EQ(line.Flags(2), kRtuReply);
  EXPECT_EQ(line.monitor.NoteOf(2).response, microseconds(2000));
  // A reply that repeats the request's bytes follows their echo.
  line.monitor.TakeOwnSend(CrcFrame("11 06 00 01 00 03"), T(20'696));
  line.Frame(20'000, "11 06 00 01 00 03");
  line.Frame(25'000, "11 06 00 01 00 03");
  EXPECT_EQ(line.Flags(3), kRtuRequest | kRtuOwn);
  EXPECT_EQ(line.Flags(4), kRtuReply);
  EXPECT_EQ(line.monitor.Devices().at(17).requests, 3u);
  EXPECT_EQ(line.monitor.Devices().at(17).replies, 3u);
}

TEST(RtuMonitor, AWindowThatAnswersAsTheDeviceSendsReplies) {
  Line line;
  line.Frame(0, "11 03 00 6B 00 03");  // another master's request
  line.monitor.TakeOwnSend(CrcFrame("11 03 02 00 07"), T(6000));
  line.Frame(5000, "11 03 02 00 07");  // its echo
  EXPECT_EQ(line.Flags(1), kRtuReply | kRtuOwn);
  EXPECT_EQ(line.monitor.NoteOf(1).response, microseconds(5000 - 696));
  // Without an echo it counts once it cannot come any more.
  line.Frame(20'000, "11 03 00 6B 00 03");
  line.monitor.TakeOwnSend(CrcFrame("11 03 02 00 08"), T(26'000));
  // Its echo could start up to a frame gap after it left; ended, it is given
  // over after twice the gap of quiet, and a window takes its reads late.
  EXPECT_EQ(line.monitor.NextDeadline(), T(26'000 + 1750 + 2 * 1750 + 100'000 + 1));
  line.monitor.Advance(T(131'251));
  EXPECT_EQ(line.monitor.Devices().at(17).requests, 2u);
  EXPECT_EQ(line.monitor.Devices().at(17).replies, 2u);
  EXPECT_EQ(line.monitor.Devices().at(17).noReplies, 0u);
  EXPECT_EQ(line.monitor.NextDeadline(), std::nullopt);
}

// At 115200 baud an 8-byte request is on the line for 696 us; its echo
// starts then or within the frame gap (1750 us) after.
TEST(RtuMonitor, AnEchoIsToldByTimeAsWellAsBytesAndEachSendCountsOnce) {
  Line line;
  // A line that does not hear itself: the reply equal to the request is its reply.
  line.monitor.TakeOwnSend(CrcFrame("11 06 00 02 04 D2"), T(0), T(10));
  line.Frame(3000, "11 06 00 02 04 D2");
  EXPECT_EQ(line.Flags(0), kRtuReply);
  // With its echo, the same again: the echo is the request, the equal frame after it the reply.
  line.monitor.TakeOwnSend(CrcFrame("11 06 00 02 04 D2"), T(20'000), T(20'010));
  line.Frame(20'000, "11 06 00 02 04 D2");
  line.Frame(23'000, "11 06 00 02 04 D2");
  EXPECT_EQ(line.Flags(1), kRtuRequest | kRtuOwn);
  EXPECT_EQ(line.Flags(2), kRtuReply);
  EXPECT_EQ(line.monitor.NoteOf(2).response, microseconds(23'000 - 20'696));
  const DeviceCounts& d17 = line.monitor.Devices().at(17);
  EXPECT_EQ(d17.requests, 2u);
  EXPECT_EQ(d17.replies, 2u);
  EXPECT_EQ(d17.noReplies, 0u);

  // A second own request while the first is open closes the first, not itself.
  line.monitor.TakeOwnSend(CrcFrame("02 03 00 00 00 01"), T(40'000), T(40'010));
  line.Frame(40'000, "02 03 00 00 00 01");
  line.monitor.TakeOwnSend(CrcFrame("02 03 00 00 00 01"), T(60'000), T(60'010));
  line.Frame(60'000, "02 03 00 00 00 01");
  EXPECT_EQ(line.Flags(3), kRtuRequest | kRtuOwn | kRtuNoReply);
  EXPECT_EQ(line.Flags(4), kRtuRequest | kRtuOwn);
  EXPECT_EQ(line.monitor.Devices().at(2).requests, 2u);
  EXPECT_EQ(line.monitor.Devices().at(2).noReplies, 1u);
}

TEST(RtuMonitor, AnEchoAfterTheReplyTimeOutAndAnOwnBroadcastCountOnce) {
  Line line;
  line.monitor.SetReplyTimeout(milliseconds(1));
  // The echo starts 1.5 ms after the write ended: later than the time-out.
  line.monitor.TakeOwnSend(CrcFrame("11 03 00 00 00 01"), T(0), T(10));
  line.Frame(1500, "11 03 00 00 00 01");
  EXPECT_EQ(line.Flags(0), kRtuRequest | kRtuOwn);
  line.monitor.Advance(T(10'000));
  EXPECT_EQ(line.Flags(0), kRtuRequest | kRtuOwn | kRtuNoReply);
  // The time-out passed before the echo came.
  line.monitor.TakeOwnSend(CrcFrame("11 03 00 00 00 01"), T(20'000), T(20'010));
  line.monitor.Advance(T(21'100));
  line.Frame(21'200, "11 03 00 00 00 01");
  EXPECT_EQ(line.Flags(1), kRtuRequest | kRtuOwn | kRtuNoReply);
  EXPECT_EQ(line.monitor.Devices().at(17).requests, 2u);
  EXPECT_EQ(line.monitor.Devices().at(17).noReplies, 2u);
  // A broadcast expects no reply; its echo is not another request.
  line.monitor.TakeOwnSend(CrcFrame("00 06 00 01 00 03"), T(40'000), T(40'010));
  line.Frame(40'000, "00 06 00 01 00 03");
  EXPECT_EQ(line.Flags(2), kRtuRequest | kRtuOwn | kRtuBroadcast);
  EXPECT_EQ(line.monitor.Devices().at(0).requests, 1u);
  EXPECT_EQ(line.monitor.Devices().at(0).noReplies, 0u);
}

TEST(RtuMonitor, AWindowThatAnswersLateSendsALateReplyNotARequest) {
  Line line;
  line.monitor.SetReplyTimeout(milliseconds(100));
  const std::string reply = CrcFrame("11 03 02 00 07");
  line.Frame(0, "11 03 00 6B 00 03");  // another master's request
  line.monitor.Advance(T(200'000));
  line.monitor.TakeOwnSend(reply, T(1'500'000), T(1'500'010));
  line.Frame(1'500'000, "11 03 02 00 07");  // its echo
  EXPECT_EQ(line.Flags(1), kRtuReply | kRtuOwn | kRtuLate);
  EXPECT_EQ(line.monitor.NoteOf(1).response, microseconds(1'500'000 - 696));
  // Without its echo: counted as late once the echo cannot come any more.
  line.Frame(2'000'000, "11 03 00 6B 00 03");
  line.monitor.Advance(T(2'200'000));
  line.monitor.TakeOwnSend(reply, T(3'500'000), T(3'500'010));
  line.monitor.Advance(T(3'700'000));
  const DeviceCounts& d17 = line.monitor.Devices().at(17);
  EXPECT_EQ(d17.requests, 2u);
  EXPECT_EQ(d17.replies, 0u);
  EXPECT_EQ(d17.noReplies, 2u);
  EXPECT_EQ(line.monitor.NextDeadline(), std::nullopt);
}

TEST(RtuMonitor, FlagsSilenceInsideAFrameFramesTooCloseAndBadCrcs) {
  EXPECT_EQ(RtuTimingFor(9600).insideFrame, microseconds(1719));
  EXPECT_EQ(RtuTimingFor(9600).betweenFrames, microseconds(4011));
  EXPECT_EQ(RtuTimingFor(19200).betweenFrames, microseconds(2006));
  EXPECT_EQ(RtuTimingFor(115200).insideFrame, microseconds(750));
  EXPECT_EQ(RtuTimingFor(115200).betweenFrames, microseconds(1750));

  Line line;
  line.Frame(0, "11 03 00 6B 00 03", microseconds(750));
  line.Frame(2446, "11 03 02 00 07", microseconds(751));  // 1750 us after the end
  line.Frame(10000, "11 03 00 6B 00 03");
  line.Frame(10000 + 696 + 1749, "11 03 02 00 07");
  std::string bad = line.held.back();
  EXPECT_EQ(line.Flags(0), kRtuRequest);
  EXPECT_EQ(line.Flags(1), kRtuReply | kRtuGapInside);
  EXPECT_EQ(line.Flags(3), kRtuReply | kRtuTooClose);
  EXPECT_EQ(RtuNoteText(line.monitor.NoteOf(3)), "reply in 1.749 ms \u00B7 too close");
  EXPECT_EQ(line.monitor.Devices().at(17).timingFlags, 2u);

  bad[2] ^= 0x10;
  line.monitor.TakeFrame({bad, T(20000), T(20500), microseconds(9000), microseconds(0)});
  EXPECT_EQ(line.Flags(4), kRtuRequest | kRtuCrcBad);
  EXPECT_EQ(line.monitor.Devices().at(17).crcErrors, 1u);
  const std::string runt = "\x11\x03";
  line.monitor.TakeFrame({runt, T(30000), T(30200), microseconds(9000), microseconds(0)});
  EXPECT_EQ(line.Flags(5), kRtuBadSize);
  EXPECT_EQ(line.monitor.Frames(), 6u);
  line.monitor.Clear();
  EXPECT_EQ(line.monitor.Frames(), 0u);
  EXPECT_TRUE(line.monitor.Devices().empty());
}

// Times that are arrival times after a server batched the bytes say nothing
// of the line's silences: the same frames are paired and timed, not flagged.
TEST(RtuMonitor, TimingNotExactFlagsNoSilenceInsideAFrameNorFramesTooClose) {
  Line line;
  line.monitor.SetTimingExact(false);
  line.Frame(0, "11 03 00 6B 00 03", microseconds(5000));
  line.Frame(10000, "11 03 02 00 07", microseconds(5000));
  line.Frame(20000, "11 03 00 6B 00 03");
  line.Frame(20000 + 696 + 100, "11 03 02 00 07");
  EXPECT_EQ(line.Flags(0), kRtuRequest);
  EXPECT_EQ(line.Flags(1), kRtuReply);
  EXPECT_EQ(line.Flags(3), kRtuReply);
  EXPECT_EQ(RtuNoteText(line.monitor.NoteOf(3)), "reply in 0.100 ms");
  EXPECT_EQ(line.monitor.Devices().at(17).timingFlags, 0u);

  line.monitor.SetTimingExact(true);
  line.Frame(30000, "11 03 00 6B 00 03");
  line.Frame(30000 + 696 + 100, "11 03 02 00 07");
  EXPECT_EQ(line.Flags(5), kRtuReply | kRtuTooClose);
}

// A window that answers as the device sends its reply a frame gap after the
// request's last read, before the request would be given over by the quiet
// alone: the request goes first, and the reply finds it.
TEST(RtuFeed, AFrameEndsWhenAnOwnSendBeginsAFrameGapAfterIt) {
  Fed fed(115200, microseconds(1750), microseconds(87));
  const std::string request = CrcFrame("11 03 00 6B 00 03");
  const std::string reply = CrcFrame("11 03 02 00 07");
  fed.Read(1000, request);
  fed.bytes.EndFrameBefore(At(1000 + 1749).monotonic);
  fed.feed.GiveOverEnded(fed.bytes);
  EXPECT_EQ(fed.monitor.Frames(), 0u);
  const auto begin = At(1000 + 1750).monotonic;
  fed.bytes.EndFrameBefore(begin);
  fed.feed.GiveOverEnded(fed.bytes);
  ASSERT_EQ(fed.monitor.Frames(), 1u);
  fed.monitor.TakeOwnSend(reply, begin, begin);
  fed.Read(1000 + 1750 + 7 * 87, reply);
  fed.feed.Advance(fed.bytes, At(50'000).monotonic);
  ASSERT_EQ(fed.monitor.Frames(), 2u);
  EXPECT_EQ(fed.monitor.NoteOf(0).flags, kRtuRequest);
  EXPECT_EQ(fed.monitor.NoteOf(1).flags, kRtuReply | kRtuOwn);
  EXPECT_EQ(fed.monitor.Devices().at(17).requests, 1u);
  EXPECT_EQ(fed.monitor.Devices().at(17).replies, 1u);
}

TEST(RtuFeed, AReadThatCameFasterThanTheLineIsDatedByItsArrival) {
  // An unpaced bus at 9600 baud: the request in one read, then its reply's
  // 13 bytes (13.5 ms on a wire) in one read 4.5 ms later.
  Fed fed(9600, FrameGapFor(9600, 0), ByteTimeFor(9600));
  const std::string request = CrcFrame("11 03 00 00 00 04");
  fed.Read(0, request);
  fed.Read(4500, CrcFrame("11 03 08 00 01 00 02 00 03 00 04"));
  fed.feed.Advance(fed.bytes, At(100'000).monotonic);
  ASSERT_EQ(fed.monitor.Frames(), 2u);
  EXPECT_EQ(fed.monitor.NoteOf(1).flags, kRtuReply);
  EXPECT_EQ(fed.monitor.NoteOf(1).response, microseconds(4500));
  // A burst inside a frame says nothing of the line's silence before it.
  fed.Read(200'000, request.substr(0, 2));
  fed.Read(202'000, request.substr(2));
  fed.feed.Advance(fed.bytes, At(300'000).monotonic);
  ASSERT_EQ(fed.monitor.Frames(), 3u);
  EXPECT_EQ(fed.monitor.NoteOf(2).flags, kRtuRequest);
}

TEST(RtuFeed, FramesHeldBeforeDecodingGoOverInSlicesAndReadsMeanwhileWaitTheirTurn) {
  Fed fed(115200, microseconds(1750), microseconds(87));
  const std::string request = CrcFrame("11 03 00 6B 00 03");
  const std::string reply = CrcFrame("11 03 02 00 07");
  for (int64_t k = 0; k < 10; ++k)
    fed.bytes.Append(k % 2 ? reply : request, At(k * 10'000));
  fed.feed.CatchUp(fed.bytes);
  // A read comes while catching up: it ends the frame before, but waits.
  fed.Read(100'000, request.substr(0, 4));
  fed.Read(100'000 + 4 * 87 + 900, request.substr(4));
  fed.Read(110'000, reply);
  EXPECT_EQ(fed.monitor.Frames(), 0u);
  EXPECT_EQ(fed.feed.NextDeadline(fed.bytes), std::nullopt);
  fed.feed.Advance(fed.bytes, At(200'000).monotonic);
  EXPECT_EQ(fed.monitor.Frames(), 0u);
  EXPECT_TRUE(fed.feed.GiveOverHeld(fed.bytes, 4));
  EXPECT_EQ(fed.monitor.Frames(), 4u);
  EXPECT_TRUE(fed.feed.GiveOverHeld(fed.bytes, 4));
  EXPECT_FALSE(fed.feed.GiveOverHeld(fed.bytes, 4));
  // All held, the newest held and the request that came meanwhile, with its silence.
  ASSERT_EQ(fed.monitor.Frames(), 11u);
  EXPECT_EQ(fed.monitor.NoteOf(10).flags, kRtuRequest | kRtuGapInside);
  EXPECT_EQ(fed.monitor.NoteOf(9).flags, kRtuReply);
  EXPECT_NE(fed.feed.NextDeadline(fed.bytes), std::nullopt);
  fed.feed.Advance(fed.bytes, At(200'000).monotonic);
  ASSERT_EQ(fed.monitor.Frames(), 12u);
  EXPECT_EQ(fed.monitor.NoteOf(11).response,
            microseconds(110'000 - 7 * 87 - (100'000 + 4 * 87 + 900)));
}

}  // namespace
