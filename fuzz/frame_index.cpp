// Idle-gap framing: the index, with its coded gaps and checkpoints, gives
// back the frames that the rule gives (a read after a quiet time of at least
// the gap starts a frame, its gap the time since the read before; its bytes'
// line time was not quiet, unless they could not have fitted on the line
// since the read before, a gap late; a read twice the gap and the longest
// read latency after the one before always starts a frame), each found from
// any index or byte; every stamp fills its column.
#include <algorithm>
#include <vector>

#include "fuzz/fuzzinput.h"
#include "received/framestamp.h"

namespace {

using std::chrono::microseconds;

struct Expected {
  size_t offset, size;
  int64_t startUs, lastUs, gapUs;  // gap 0: none
};

Arrival ArrivalAt(int64_t us, int64_t wallMinusMonoUs) {
  return {std::chrono::steady_clock::time_point(microseconds(us)),
          std::chrono::system_clock::time_point(microseconds(us + wallMinusMonoUs))};
}

void Take(std::vector<Expected>& frames, size_t& bytes, size_t size, int64_t now, int64_t gapUs,
          int64_t byteTimeUs) {
  if (!frames.empty()) {
    Expected& last = frames.back();
    const int64_t since = now - last.lastUs;
    int64_t lineTime = int64_t(size) * byteTimeUs;
    if (lineTime > since + gapUs) lineTime = 0;  // a burst, dated by its arrival
    const int64_t quiet = since - lineTime;
    const bool tooLate = since >= 2 * gapUs + kLongestReadLatency.count();
    if (!tooLate && quiet < std::max<int64_t>(gapUs, 1)) {
      last.size += size;
      last.lastUs = std::max(last.lastUs, now);
      bytes += size;
      return;
    }
  }
  const int64_t gap = frames.empty() ? 0 : now - frames.back().lastUs;
  frames.push_back({bytes, size, now, now, gap});
  bytes += size;
}

void Compare(const Frame& got, const Expected& want, int64_t wallMinusMonoUs, size_t index) {
  const std::string at = "frame " + std::to_string(index);
  Require(got.offset == want.offset && got.size == want.size, at + ": other bytes");
  Require(got.monotonic.time_since_epoch() == microseconds(want.startUs), at + ": other start");
  Require(got.wall.time_since_epoch() == microseconds(want.startUs + wallMinusMonoUs),
          at + ": other wall time");
  Require(got.gap == (want.gapUs ? std::optional(microseconds(want.gapUs)) : std::nullopt),
          at + ": other gap");
}

void CheckStamp(const Frame& frame) {
  const std::string stamp = FrameStampText(frame);
  Require(stamp.size() == 27 && stamp.find('-') == std::string::npos, "stamp '" + stamp + "'");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int64_t gapUs = in.Flag() ? in.Int(-10, 100) : in.Int(0, 100'000'000);
  const int64_t byteTimeUs = in.Int(0, 2000);
  const int64_t wallMinusMonoUs = int64_t(in.U64() % (int64_t{1} << 52)) - (int64_t{1} << 51);
  FrameIndex index;
  index.SetGap(microseconds(gapUs));
  index.SetByteTime(microseconds(byteTimeUs));
  std::vector<Expected> frames;
  size_t bytes = 0;
  int64_t now = int64_t{1} << 40;
  while (!in.Empty() && bytes < 30'000) {
    const size_t readSize = size_t(in.Int(1, 300));
    int64_t step = 0;
    switch (in.Byte() % 4) {
      case 0:
        step = 0;
        break;
      case 1:
        step = in.Int(0, 5000);
        break;
      case 2:
        step = in.U32();
        break;
      default:
        step = int64_t(in.U64() % (int64_t{1} << 48));
        break;
    }
    // Now and then many reads alike, so that checkpoints are passed.
    const int repeat = in.Byte() < 16 ? in.Int(1, 1100) : 1;
    for (int r = 0; r < repeat && now < (int64_t{1} << 52); ++r) {
      now += step;
      index.Add(readSize, ArrivalAt(now, wallMinusMonoUs));
      Take(frames, bytes, readSize, now, gapUs, byteTimeUs);
    }
  }
  Require(index.Count() == frames.size(), "other count of frames");
  Require(index.Bytes() == bytes, "other count of bytes");
  FrameIndex::Reader reader(index, 0);
  Frame frame;
  for (size_t i = 0; i < frames.size(); ++i) {
    Require(reader.Next(frame), "the reader ends early");
    Compare(frame, frames[i], wallMinusMonoUs, i);
    if (frames[i].gapUs >= 100'000'000) CheckStamp(frame);  // where seconds show
  }
  Require(!reader.Next(frame), "the reader reads past the end");
  // Found from any index or byte (a few, spread over them).
  for (size_t i = 0; i < frames.size(); i += 1 + frames.size() / 16) {
    Compare(index.At(i), frames[i], wallMinusMonoUs, i);
    CheckStamp(index.At(i));
    Require(index.FrameOf(frames[i].offset + frames[i].size - 1) == i,
            "FrameOf misses frame " + std::to_string(i));
  }
  return 0;
}
