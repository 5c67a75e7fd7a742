// The Modbus monitor fed as a window feeds it: reads stamped in time, the
// link's own sends and their echoes, time passing, notes let go and Clear, in
// any order. Per device, no count runs past the requests, response times stay
// ordered, only replies carry a response time, and the notes shrink to a
// bounded size once the frames before the newest are let go.
#include <optional>
#include <utility>

#include "fuzz/fuzzinput.h"
#include "modbus/crc.h"
#include "modbus/rtufeed.h"
#include "modbus/rtumonitor.h"

namespace {

using std::chrono::microseconds;

constexpr int kBauds[] = {1200, 9600, 19200, 115200, 12'000'000};

struct Line {
  ReceivedBytes bytes;
  RtuMonitor monitor;
  RtuFeed feed{monitor};
  RtuClock::time_point now{std::chrono::seconds(1)};
  std::string lastFrame;  // sent or heard, for echoes and replies that repeat it
  // The newest frame the monitor took, and its size then.
  std::optional<std::pair<size_t, size_t>> taken;
};

void Read(Line& line, std::string_view piece, microseconds after) {
  if (piece.empty()) return;
  line.now += after;
  const Arrival arrival{line.now,
                        std::chrono::system_clock::time_point(line.now.time_since_epoch()), false};
  line.bytes.Append(piece, arrival);
  line.feed.TakeRead(line.bytes, piece.size(), arrival);
}

std::string FrameFrom(FuzzInput& in, const Line& line) {
  if (in.Flag() && !line.lastFrame.empty()) return line.lastFrame;
  std::string frame = in.Text(12);
  if (in.Flag() && frame.size() >= 2) frame = WithModbusCrc(frame);
  return frame;
}

void OwnSend(Line& line, FuzzInput& in) {
  const std::string frame = FrameFrom(in, line);
  if (frame.empty()) return;
  const RtuClock::time_point begin = line.now;
  line.now += microseconds(in.Int(0, 20'000));
  line.bytes.EndFrameBefore(begin);
  line.feed.GiveOverEnded(line.bytes);
  line.monitor.TakeOwnSend(frame, begin, line.now);
  line.lastFrame = frame;
  if (in.Flag()) Read(line, frame, microseconds(in.Int(0, 5'000)));  // its echo
}

void CheckCounts(const Line& line) {
  for (const auto& [address, counts] : line.monitor.Devices()) {
    const std::string device = " at device " + std::to_string(address);
    Require(counts.replies <= counts.requests, "more replies than requests" + device);
    Require(counts.noReplies <= counts.requests, "more without reply than requests" + device);
    Require(counts.timedReplies <= counts.replies, "more timed replies than replies" + device);
    Require(counts.exceptions <= counts.replies, "more exceptions than replies" + device);
    if (counts.timedReplies > 0)
      Require(
          counts.minResponse <= counts.maxResponse && counts.maxResponse <= counts.totalResponse,
          "response times out of order" + device);
  }
}

void CheckTakenFramesStay(Line& line) {
  const size_t taken = line.monitor.Frames();
  const FrameIndex& frames = line.bytes.Frames();
  if (taken == 0 || taken > frames.Count()) return;
  const size_t size = frames.At(taken - 1).size;
  if (line.taken && line.taken->first == taken - 1)
    Require(size == line.taken->second, "a frame the monitor took grew in the store");
  line.taken = {{taken - 1, size}};
}

void CheckNotes(const Line& line) {
  const RtuMonitor& monitor = line.monitor;
  Require(monitor.First() <= monitor.Frames(), "notes held past the frames taken");
  for (size_t frame = monitor.First(); frame < monitor.Frames(); ++frame) {
    const RtuNote note = monitor.NoteOf(frame);
    Require((note.flags & kRtuReply) || !note.response, "a response time on a frame not a reply");
  }
}

void CheckBounded(Line& line) {
  line.monitor.DropBefore(line.monitor.Frames());
  // What the newest group of frames can hold, blocks and pointers included.
  constexpr size_t kBound = 16 * 1024;
  Require(line.monitor.MemoryBytes() <= kBound,
          "notes hold " + std::to_string(line.monitor.MemoryBytes()) + " bytes after letting go");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  Line line;
  const int baud = kBauds[in.Int(0, std::size(kBauds) - 1)];
  const RtuTiming timing = RtuTimingFor(baud);
  line.monitor.SetBaudRate(baud);
  line.monitor.SetReplyTimeout(std::chrono::milliseconds(in.Int(1, 1000)));
  line.bytes.SetFrameGap(timing.betweenFrames);
  line.bytes.SetByteTime(timing.byte);
  for (int step = 0; step < 200 && !in.Empty(); ++step) {
    switch (in.Byte() % 6) {
      case 0:
      case 1: {
        const std::string frame = FrameFrom(in, line);
        Read(line, frame, microseconds(in.Int(0, 30'000)));
        if (!frame.empty()) line.lastFrame = frame;
        break;
      }
      case 2:
        OwnSend(line, in);
        break;
      case 3:
        line.now += microseconds(in.Int(0, 2'000'000));
        if (line.feed.Advance(line.bytes, line.now)) line.bytes.EndNewestFrame();
        line.monitor.Advance(line.now);
        break;
      case 4:
        line.monitor.DropBefore(size_t(in.Int(0, int(line.monitor.Frames()))));
        break;
      default:
        if (in.Byte() < 16) {
          line.bytes.Clear();
          line.monitor.Clear();
          line.feed.Clear();
          line.taken.reset();
        }
        break;
    }
    CheckCounts(line);
    CheckTakenFramesStay(line);
  }
  CheckNotes(line);
  CheckBounded(line);
  return 0;
}
