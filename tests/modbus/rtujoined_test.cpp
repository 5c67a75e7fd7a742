// Frames joined on arrival: bytes read as one frame that are several Modbus
// RTU frames back to back are split into them and paired as they are.
#include "modbus/rtujoined.h"

#include <gtest/gtest.h>

#include "modbus/hexframes.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Places a frame on a made-up time line, so the tests need no real waiting and response times come
// out exact.
RtuClock::time_point T(int64_t us) {
  return RtuClock::time_point(microseconds(us));
}

// The request takes 8 bytes and asks for four registers; the reply takes 13: address, function,
// count, eight data bytes and CRC.
const std::string kRequest = CrcFrame("11 03 00 00 00 04");
const std::string kReply = CrcFrame("11 03 08 00 01 00 02 00 03 00 04");
// A single register write is answered by an echo, so these bytes serve as the request and as its
// reply.
const std::string kWrite = CrcFrame("11 06 00 01 00 03");

std::string Times(const std::string& frame, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i)
    out += frame;
  return out;
}

// The result lists the size of each part, or is empty when the bytes are not a join. Every part
// needs both a good CRC and a layout that fits a known function; one that fails rejects the whole
// split.
TEST(SplitJoinedRtuFrames, SplitsOnlyIntoWholeFramesThatParse) {
  std::string garbled = kReply;
  garbled[4] ^= 0x01;
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<size_t> sizes;
  };
  // The upper limit is four frames of 256 bytes, 1024 in all: 128 requests of 8 bytes just reach
  // it, and 129 make 1032.
  const Case cases[] = {
      {"request and its reply", kRequest + kReply, {8, 13}},
      {"reply, next request", kReply + kWrite, {13, 8}},
      {"three frames", kRequest + kReply + kWrite, {8, 13, 8}},
      {"a whole frame is no join", kReply, {}},
      {"a garbled part", kRequest + garbled, {}},
      {"a stray byte after them", kRequest + kReply + std::string(1, '\0'), {}},
      {"a stray byte between them", kRequest + "\xFF" + kReply, {}},
      {"an unknown function", CrcFrame("11 41 00") + CrcFrame("11 41 01"), {}},
      {"a part that does not fit its function", kRequest + CrcFrame("11 03 08 00 01"), {}},
      {"four frames' bytes", Times(kRequest, 128), std::vector<size_t>(128, 8)},
      {"more than four frames' bytes", Times(kRequest, 129), {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitJoinedRtuFrames(c.bytes), c.sizes) << c.what;
}

struct Monitor {
  RtuMonitor monitor;
  // Keeps each frame's bytes, as Line needs them beside the note to write the text. The index is
  // the monitor's frame number, so frames must go in through Frame.
  std::vector<std::string> held;
  Monitor() {
    monitor.SetBaudRate(9600);
    monitor.SetReplyTimeout(milliseconds(100));
  }
  void Frame(int64_t startUs, int64_t endUs, std::string bytes) {
    held.push_back(std::move(bytes));
    monitor.TakeFrame({held.back(), T(startUs), T(endUs), microseconds(50'000), {}});
  }
  std::string Line(size_t frame) const { return RtuLineOf(held[frame], monitor.NoteOf(frame)); }
};

TEST(RtuMonitor, FramesJoinedOnArrivalArePairedAsTheFramesTheyAre) {
  Monitor m;
  // The window's own request and its reply, handed over in one read.
  m.monitor.TakeOwnSend(kRequest, T(8'300));
  // The send reported above marks the first part as the window's own.
  m.Frame(0, 30'000, kRequest + kReply);
  // A request on its own, then its reply (timed) joined to the next request.
  m.Frame(100'000, 108'300, kWrite);
  m.Frame(115'000, 130'000, kWrite + kRequest);
  const RtuNote joined = m.monitor.NoteOf(0);
  ASSERT_EQ(joined.parts.size(), 2u);
  EXPECT_EQ(joined.parts[0].flags, kRtuRequest | kRtuOwn);
  EXPECT_EQ(joined.parts[1].flags, kRtuReply);
  EXPECT_EQ(joined.parts[1].response, std::nullopt) << "the gap between them is unknown";
  // The frame as a whole carries the own flag of its part, but no role, since it holds both a
  // request and a reply.
  EXPECT_EQ(joined.flags, kRtuJoined | kRtuOwn);
  EXPECT_EQ(joined.Role(), RtuRole::Unknown);
  EXPECT_EQ(m.Line(0),
            "17 Read Holding Registers 0 \u00D74 CRC ok \u2016 joined on arrival, gap unknown: "
            "17 Read Holding Registers \u2192 4 registers: 1 2 3 4 CRC ok");
  const RtuNote second = m.monitor.NoteOf(2);
  ASSERT_EQ(second.parts.size(), 2u);
  EXPECT_EQ(second.parts[0].flags, kRtuReply);
  EXPECT_EQ(second.parts[0].response, microseconds(115'000 - 108'300)) << "its start is known";
  EXPECT_EQ(second.parts[1].flags, kRtuRequest);

  // The joined request's reply times out: its part says so, and the counts.
  m.monitor.Advance(T(130'000 + 100'001));
  // The 100 ms run from the end of the joined frame at 130'000, and the clock now stands one
  // microsecond past them.
  EXPECT_EQ(m.monitor.NoteOf(2).parts[1].flags, kRtuRequest | kRtuNoReply);
  EXPECT_TRUE(m.monitor.NoteOf(2).flags & kRtuNoReply);
  const DeviceCounts& device = m.monitor.Devices().at(17);
  EXPECT_EQ(device.requests, 3u);
  EXPECT_EQ(device.replies, 2u);
  EXPECT_EQ(device.noReplies, 1u);
  EXPECT_EQ(device.crcErrors, 0u);
  // Two replies arrived, but only the one that began its frame could be timed.
  EXPECT_EQ(device.timedReplies, 1u);
  // Frames around them keep their response times.
  EXPECT_EQ(m.monitor.NoteOf(1).flags, kRtuRequest);
}

// The second part asks another device, 18, which closes the request to 17 as unanswered at once,
// without the timeout.
TEST(RtuMonitor, ARequestClosedByTheNextPartOfItsJoinedFrameIsFlaggedThere) {
  Monitor m;
  m.Frame(0, 20'000, kRequest + CrcFrame("12 03 00 00 00 01"));
  m.Frame(30'000, 40'000, CrcFrame("12 03 02 00 07"));
  const RtuNote joined = m.monitor.NoteOf(0);
  ASSERT_EQ(joined.parts.size(), 2u);
  EXPECT_EQ(joined.parts[0].flags, kRtuRequest | kRtuNoReply);
  EXPECT_EQ(joined.parts[1].flags, kRtuRequest);
  EXPECT_EQ(m.monitor.NoteOf(1).flags, kRtuReply);
  // The last part ends with its frame, at 20'000, so a reply starting at 30'000 can be timed.
  EXPECT_EQ(m.monitor.NoteOf(1).response, microseconds(10'000));
  // Their notes go with the rest when the oldest are let go.
  for (int i = 0; i < 300; ++i)
    m.Frame(100'000 * (i + 1), 100'000 * (i + 1) + 20'000, kRequest + kReply);
  // The drop is not exact to the frame: the parts of 255 are gone, while 256, also before 260,
  // keeps its two.
  m.monitor.DropBefore(260);
  EXPECT_TRUE(m.monitor.NoteOf(255).parts.empty());
  EXPECT_EQ(m.monitor.NoteOf(256).parts.size(), 2u);
}

}  // namespace
