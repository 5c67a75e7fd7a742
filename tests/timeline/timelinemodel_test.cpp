// The model under the timeline: two lanes on one clock from real byte stores,
// send logs and a Modbus monitor.
#include "timeline/timelinemodel.h"

#include <gtest/gtest.h>

#include "modbus/hexframes.h"
#include "modbus/rtumonitor.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Test times count from the clock's epoch, so T(x) as a time point and Ns(x) as a model time mean
// the same moment. The cast is needed where the clock's own tick is not a nanosecond.
Clock::time_point T(std::chrono::nanoseconds t) {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(t));
}
TimeNs Ns(std::chrono::nanoseconds t) {
  return t.count();
}

// A link's store and send log, filled by the test.
struct Link {
  ReceivedBytes bytes;
  SendLog sends;
  RtuMonitor monitor;
  // Asked anew through the source's callback, so a test can switch decoding after the lane is
  // built.
  bool decoding = false;
  // The time of the oldest read that the window has not taken yet, empty if none waits.
  std::optional<Clock::time_point> waiting;

  Link() { bytes.SetFrameGap(1750us); }
  // A frame of one read each: its bytes arrived at `at`.
  void Frame(std::chrono::nanoseconds at, const std::string& data, bool echo = false) {
    bytes.Append(data, {T(at), std::chrono::system_clock::time_point(), false}, echo);
  }
  // A read that continues the frame before.
  void More(std::chrono::nanoseconds at, const std::string& data) {
    bytes.Append(data, {T(at), std::chrono::system_clock::time_point(), true});
  }
  // Stamps the steps in the order of a real send. `empty` counts from `at`: a send at 1 ms with 3
  // ms gives 1.01, 1.03, 4 and 4.005 ms. Without it there is no TransmitterEmpty stamp and the
  // send ends 45 us after `at`.
  void Send(std::chrono::nanoseconds at, const std::string& data, int baud = 9600,
            std::optional<std::chrono::nanoseconds> empty = std::nullopt) {
    SendSteps send(T(at), data, baud);
    send.written = data.size();
    send.Stamp(SendStep::WriteStarted, T(at + 10us));
    send.Stamp(SendStep::WriteReturned, T(at + 30us));
    if (empty) send.Stamp(SendStep::TransmitterEmpty, T(at + *empty));
    send.Stamp(SendStep::Ended, T(at + (empty ? *empty : 40us) + 5us));
    sends.Add(send);
  }
  // The source points into this Link and its callbacks hold `this`, so the Link must outlive every
  // lane built from it and must not be moved or copied meanwhile.
  LaneSource Source(const std::string& name) {
    LaneSource source;
    source.name = name;
    source.bytes = &bytes;
    source.sends = &sends;
    source.monitor = [this] { return decoding ? &monitor : nullptr; };
    source.oldestWaitingRead = [this] { return waiting; };
    return source;
  }
};

// The frame at 3 ms is marked as an echo and so is not the reply. The response runs from the empty
// transmitter at 4 ms to the frame at 10.05 ms, which gives 6.050 ms.
TEST(TimelineModel, EventsOfBothLanesComeInTimeOrder) {
  Link a, b;
  TimelineModel model;
  model.AddLane(a.Source("Port 3"));
  model.AddLane(b.Source("Port 4"));
  a.Send(1ms, "AB", 9600, 3ms);  // steps at 1.01, 1.03, 4, 4.005 ms
  b.Frame(2ms + 80us, "AB");
  a.Frame(3ms, "AB", true);
  b.Frame(10ms, "OK");
  a.Frame(10ms + 50us, "OK");
  model.Update();

  std::vector<std::string> lines;
  for (const TimelineEvent& event : model.Events(0, Ns(1s), 100))
    lines.push_back(model.EventText(event, 0));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "+0.001010 s  Port 3  write started",
                       "+0.001030 s  Port 3  write returned",
                       "+0.002080 s  Port 4  frame 2 B  41 42",
                       "+0.003000 s  Port 3  frame 2 B  41 42",
                       "+0.004000 s  Port 3  transmitter empty",
                       "+0.004005 s  Port 3  send ended",
                       "+0.010000 s  Port 4  frame 2 B  4F 4B",
                       "+0.010050 s  Port 3  frame 2 B  4F 4B",
                       "+0.010050 s  Port 3  first byte of the reply, response 6.050 ms",
                   }));
  // The end of the span is exclusive: the frame at 2.08 ms is in, the one at exactly 3 ms is not.
  EXPECT_EQ(model.Events(Ns(2ms), Ns(3ms), 100).size(), 1u) << "only what lies in the span";
  // The last argument caps the number of events, here at 3 of the 9.
  EXPECT_EQ(model.Events(0, Ns(1s), 3).size(), 3u);
  const auto span = model.Span();
  ASSERT_TRUE(span);
  // The span begins with the send itself at 1 ms, not with its first listed step 10 us later.
  EXPECT_EQ(span->first, Ns(1ms));
  EXPECT_EQ(span->second, Ns(10ms + 50us));
}

TEST(TimelineModel, HitTestingFindsTheFrameUnderAPointOrTheNearestWithinTolerance) {
  Link a;
  a.Frame(10ms, "A");
  a.More(12ms, "B");  // frame 0 spans 10..12 ms
  a.Frame(20ms, "C");
  a.Frame(30ms, "D");
  LaneModel lane(a.Source("Port 3"));
  lane.Update();
  struct Case {
    std::chrono::nanoseconds at, tolerance;
    std::optional<std::size_t> frame;
  } const cases[] = {
      {11ms, 0ns, 0},         // inside
      {12ms, 0ns, 0},         // its last read
      {9ms, 500us, {}},       // too far before
      {9ms, 1ms, 0},          // just within
      {16ms, 5ms, 0},         // 4 ms after the first, 4 ms before the second: the first
      {17ms, 5ms, 1},         // nearer the second
      {25ms, 1ms, {}},        // in the gap
      {30ms + 1us, 10us, 2},  // the last
  };
  for (const Case& c : cases)
    EXPECT_EQ(lane.FrameNear(Ns(c.at), Ns(c.tolerance)), c.frame) << c.at.count();
  // Bytes 0 and 1 are the two reads of frame 0, byte 2 is "C" and byte 3 is "D" in frame 2. Byte 4
  // has not been received, so it has no frame.
  EXPECT_EQ(lane.FrameOfByte(1), 0u);
  EXPECT_EQ(lane.FrameOfByte(3), 2u);
  EXPECT_EQ(lane.FrameOfByte(4), std::nullopt);
}

TEST(TimelineModel, LevelOfDetailMergesFramesWithinAPixelAndKeepsEveryFrameCounted) {
  Link a;
  // 100000 frames of one byte every 10 ms.
  constexpr std::size_t kFrames = 100'000;
  // Frame i begins at i times 10 ms, which lets the check below work out the index a mark must
  // carry from its begin alone.
  for (std::size_t i = 0; i < kFrames; ++i)
    a.Frame(std::chrono::nanoseconds(i * 10'000'000), "x");
  LaneModel lane(a.Source("Port 3"));
  lane.Update();
  struct Case {
    const char* name;
    TimeNs from, to;
    double pixels;
    std::size_t frames;    // that the marks count
    std::size_t maxMarks;  // at most
    bool single;           // each mark one frame, with its index
  } const cases[] = {
      {"the whole history", 0, Ns(1000s), 1000, kFrames, 1000, false},
      {"a second: a frame every 10 px", Ns(100s), Ns(101s), 1000, 100, 100, true},
      {"a frame in 10 us", Ns(500s) - Ns(5us), Ns(500s) + Ns(5us), 1000, 1, 1, true},
      {"2 frames a pixel", Ns(100s), Ns(200s), 5000, 10'000, 5000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument is the time one pixel covers. The whole history gives 1 s a pixel, so a
    // mark gathers about 100 frames; 100 s on 5000 pixels gives 20 ms, or two frames.
    const auto marks = lane.FrameMarks(c.from, c.to, double(c.to - c.from) / c.pixels);
    std::size_t counted = 0;
    for (const LaneMark& mark : marks) {
      counted += mark.count;
      if (c.single) {
        EXPECT_EQ(mark.count, 1u);
        EXPECT_EQ(mark.index * 10'000'000, std::size_t(mark.begin));
      }
    }
    EXPECT_NEAR(double(counted), double(c.frames), 1) << "a frame at an edge may fall in";
    // At most one mark a pixel keeps the drawing cost bound to the width and not to the length of
    // the history.
    EXPECT_LE(marks.size(), c.maxMarks);
  }
}

// The sends carry no TransmitterEmpty stamp, so the end of the line is reckoned: 4 bytes of 10
// bits at 9600 baud take 4.167 ms, and the write began at 10 us. A frame at 3 ms comes before that
// end and must be the echo; one at 8 ms is known as an echo only by its mark.
TEST(TimelineModel, AReplyIsTheFirstFrameAfterTheSendThatIsNotItsEcho) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::chrono::nanoseconds, std::string>> frames;
    bool echoMarked;  // the echo check read the first frame
    std::optional<std::chrono::nanoseconds> response;
  } const cases[] = {
      // 4 bytes at 9600 baud: the line ends 4.177 ms after the write's start.
      {"echo on the line, then the reply", {{3ms, "ABCD"}, {20ms, "OK"}}, false, 20ms - 4177us},
      {"an echo-checked echo", {{8ms, "ABCD"}, {20ms, "OK"}}, true, 20ms - 4177us},
      {"a reply equal to the request, told by time",
       {{3ms, "ABCD"}, {30ms, "ABCD"}},
       false,
       30ms - 4177us},
      {"no reply before the next send", {{3ms, "ABCD"}, {120ms, "late"}}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Link a;
    a.Send(0ms, "ABCD");
    a.Send(100ms, "EFGH");
    for (std::size_t i = 0; i < c.frames.size(); ++i)
      a.Frame(c.frames[i].first, c.frames[i].second, i == 0 && c.echoMarked);
    LaneModel lane(a.Source("Port 3"));
    lane.Update();
    const auto response = lane.ResponseTo(0);
    ASSERT_EQ(response.has_value(), c.response.has_value());
    if (response) {
      // 1 us of room takes up the rounding of 4176.67 us to 4177 us.
      EXPECT_NEAR(double(response->count()), double(c.response->count()), 1000);
    }
    // The first send's reply, or in the last case the second's ("late").
    EXPECT_EQ(lane.OwnSends().Count(), 1u);
  }
}

// Device 17 (hex 11) answers twice and 18 (hex 12) once. Each frame goes to both the store and the
// monitor, because the lane draws from the one and learns kinds and devices from the other.
TEST(TimelineModel, HistogramsCountOwnSendsAndEachDevicesRepliesUntilCleared) {
  Link a;
  a.decoding = true;
  a.monitor.SetBaudRate(115200);
  LaneModel lane(a.Source("Port 3"));
  // Frames in the store and the monitor alike: requests to 17 and 18, each answered.
  auto frame = [&](std::chrono::microseconds at, std::string_view hex) {
    const std::string bytes = CrcFrame(hex);
    a.Frame(at, bytes);
    // The monitor gets the frame's begin and end. The begin is reckoned back from `at` with 87 us
    // a byte, about 10 bits at 115200 baud.
    a.monitor.TakeFrame({bytes, T(at - bytes.size() * 87us), T(at), std::nullopt, 0us});
  };
  frame(1000us, "11 03 00 6B 00 01");
  frame(6000us, "11 03 02 00 07");  // 17 answers 5 ms after the request ended
  frame(20000us, "12 03 00 6B 00 01");
  frame(22000us, "12 03 02 00 07");
  frame(40000us, "11 03 00 6B 00 01");
  frame(47000us, "11 03 02 00 07");
  lane.Update();
  ASSERT_EQ(lane.Devices().size(), 2u);
  EXPECT_EQ(lane.Devices().at(17).Count(), 2u);
  EXPECT_EQ(lane.Devices().at(18).Count(), 1u);
  EXPECT_EQ(lane.KindOf(0, lane.FrameAt(0)), MarkKind::Request);
  EXPECT_EQ(lane.KindOf(1, lane.FrameAt(1)), MarkKind::Reply);
  // Only the first 23 characters are compared, which cuts the function's name short.
  EXPECT_EQ(lane.LabelOf(1, lane.FrameAt(1)).substr(0, 23), "17 Read Holding Registe");

  // The old exchange with 18 must not be counted again by the next Update, so one new reply gives
  // 1 and not 2. That reply is an exception, function 03 with its top bit set, and still counts as
  // a response.
  lane.ClearHistograms();
  EXPECT_TRUE(lane.Devices().empty());
  frame(60000us, "12 03 00 6B 00 01");
  frame(65000us, "12 83 02");
  lane.Update();
  EXPECT_EQ(lane.Devices().at(18).Count(), 1u) << "counted again from the clear on";
  EXPECT_EQ(lane.KindOf(7, lane.FrameAt(7)), MarkKind::Exception);

  // Store and monitor are emptied together, as their frames belong to each other.
  a.bytes.Clear();
  a.monitor.Clear();
  lane.Update();
  EXPECT_TRUE(lane.Devices().empty()) << "the window's Clear resets its lane";
  EXPECT_EQ(lane.FrameMarks(0, Ns(1s), 1000).size(), 0u);
}

// The next send at 100 ms closes the wait of the first. Judged at once, the first would go down as
// unanswered although its reply, read at 50 ms, is only waiting to be taken.
TEST(TimelineModel, ASendIsJudgedOnlyOnceTheWindowTookTheReadsBeforeTheNextSend) {
  Link a;
  a.Send(0ms, "AB");
  a.Send(100ms, "AB");
  a.waiting = T(50ms);  // the reply, read at 50 ms, waits for the window
  LaneModel lane(a.Source("Port 3"));
  lane.Update();
  EXPECT_EQ(lane.OwnSends().Count(), 0u);
  a.Frame(50ms, "OK");
  a.waiting.reset();
  lane.Update();
  EXPECT_EQ(lane.OwnSends().Count(), 1u) << "the reply still counts";
}

// For a device the frame after its answer is the master's next request, and the 50 ms in between
// would spoil the histogram. ReplyTo still finds that frame, so drawing and counting are decided
// apart.
TEST(TimelineModel, AWindowThatAnswersAsADeviceCountsNoResponsesToItsSends) {
  Link device;
  device.Send(0ms, "ANSWER");
  device.Frame(50ms, "NEXT REQUEST");
  device.Send(60ms, "ANSWER");
  LaneSource source = device.Source("Port 4");
  bool answering = true;
  source.answersAsDevice = [&answering] { return answering; };
  LaneModel lane(source);
  lane.Update();
  EXPECT_EQ(lane.OwnSends().Count(), 0u) << "the next request is no response";
  EXPECT_TRUE(lane.ReplyTo(0)) << "the frame after it is still drawn as what followed";
}

TEST(TimelineModel, DroppedFramesLeaveTheLaneAndTheRestStayFound) {
  Link a;
  // 3 MiB in frames of 16 bytes, 2 ms apart: the oldest frames go in
  // whole groups, 65536 at a time.
  const std::string sixteen(16, 'x');
  // 3 times 65536 frames, 196608 in all. At 2 ms each they end near 393 s, inside the 400 s asked
  // for below.
  constexpr int kFrames = 3 << 16;
  for (int i = 0; i < kFrames; ++i)
    a.Frame(std::chrono::milliseconds(2 * i), sixteen);
  LaneModel lane(a.Source("Port 3"));
  lane.Update();
  a.bytes.DropOldest(std::size_t{1} << 20);
  lane.Update();
  EXPECT_GT(lane.FirstFrame(), 0u);
  const auto marks = lane.FrameMarks(0, Ns(400s), 1e6);
  ASSERT_FALSE(marks.empty());
  // Frames keep their numbers when older ones go, so frame i still begins at 2 times i ms.
  // Numbering anew from 0 would break this check and the search for frame 150000 at 300 s.
  EXPECT_GE(marks.front().begin, Ns(std::chrono::milliseconds(2 * lane.FirstFrame())));
  EXPECT_EQ(lane.FrameNear(Ns(2 * 150'000ms), 0), 150'000u);
  // Frame 5 was at 10 ms and is gone, and no later frame may be given in its place.
  EXPECT_EQ(lane.FrameNear(Ns(10ms), Ns(1ms)), std::nullopt);
}

}  // namespace
