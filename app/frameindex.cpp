/*
 * Groups received bytes into frames by the silence between reads and keeps them in a compact
 * stream. Add extends the open frame or closes it into the stream and opens the next; the newest
 * frame stays outside the stream until then. Records hold only gaps, durations and sizes, so
 * offsets and times come from adding up from a checkpoint, which stores them outright at regular
 * frame counts. Reader does that walk, and At and FrameOf are built on it.
 */
#include "app/frameindex.h"

#include <algorithm>
#include <cmath>

namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;

int64_t Micros(std::chrono::steady_clock::time_point t) {
  return duration_cast<microseconds>(t.time_since_epoch()).count();
}
int64_t Micros(std::chrono::system_clock::time_point t) {
  return duration_cast<microseconds>(t.time_since_epoch()).count();
}

// Seven bits a byte, lowest first, with the high bit set on all but the last: 300 becomes AC 02.
void PutVarint(std::vector<uint8_t>& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(uint8_t(value | 0x80));
    value >>= 7;
  }
  out.push_back(uint8_t(value));
}

// pos must stand at the start of a number written by PutVarint; it is left just after it.
uint64_t GetVarint(const std::vector<uint8_t>& in, size_t& pos) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t b = in[pos++];
    value |= uint64_t(b & 0x7F) << shift;
    if (b < 0x80) return value;
  }
}

// Record header bits below the gap.
constexpr uint64_t kHasDuration = 2;
constexpr uint64_t kSizeNotOne = 1;

}  // namespace

// Ten bits a byte, in whole microseconds: 9600 baud gives 1041. An unknown rate gives 0.
microseconds ByteTimeFor(int baud) {
  return baud > 0 ? microseconds(10'000'000 / baud) : microseconds(0);
}

microseconds FrameGapFor(int baud, double userMs) {
  if (userMs > 0) return microseconds(std::llround(userMs * 1000));
  if (baud > 19200 || baud <= 0) return microseconds(1750);
  // Three and a half characters of 11 bits: 4010 microseconds at 9600 baud.
  return microseconds(std::llround(3.5 * 11 * 1e6 / baud));
}

bool StartsFrame(microseconds sincePreviousRead, size_t size, microseconds byteTime,
                 microseconds gap) {
  // A read is stamped at its end, so the time its own bytes took on the line is not silence. At
  // 9600 baud, 10 bytes read 12000 microseconds after the last read leave 1590, below the gap of
  // 4010: the same frame goes on.
  return sincePreviousRead - int64_t(size) * byteTime >= gap;
}

void FrameIndex::Clear() {
  const microseconds gap = gap_;
  *this = FrameIndex();
  gap_ = gap;
}

void FrameIndex::Add(size_t size, const Arrival& arrival) {
  if (size == 0) return;
  const int64_t now = Micros(arrival.monotonic);
  if (open_ && !StartsFrame(microseconds(now - open_->lastUs), size, byteTime_, gap_)) {
    open_->lastUs = std::max(open_->lastUs, now);
    bytes_ += size;
    return;
  }
  int64_t gapUs = 0;
  if (open_) {
    // At least 1, because Reader takes a gap of 0 to mean that there is none.
    gapUs = std::max<int64_t>(1, now - open_->lastUs);
    CloseOpenFrame();
  }
  // Must follow CloseOpenFrame: closed_ is now the new frame's index, and the stream ends where
  // its record will go.
  if (closed_ % kFramesPerCheckpoint == 0)
    checkpoints_.push_back({bytes_, stream_.size(), now, Micros(arrival.wall) - now});
  open_ = OpenFrame{.offset = bytes_, .startUs = now, .lastUs = now, .gapUs = gapUs};
  bytes_ += size;
}

void FrameIndex::CloseOpenFrame() {
  const size_t size = bytes_ - open_->offset;
  const uint64_t duration = uint64_t(open_->lastUs - open_->startUs);
  // The gap sits above two flag bits. A duration of 0 and a size of 1 are left out, so a single
  // byte after 5000 microseconds is just the header 20000, three bytes long.
  uint64_t header = uint64_t(open_->gapUs) << 2;
  if (duration != 0) header |= kHasDuration;
  if (size != 1) header |= kSizeNotOne;
  PutVarint(stream_, header);
  if (duration != 0) PutVarint(stream_, duration);
  if (size != 1) PutVarint(stream_, size);
  ++closed_;
  open_.reset();
}

FrameIndex::Reader::Reader(const FrameIndex& index, size_t first)
    : index_(index), next_(first / kFramesPerCheckpoint * kFramesPerCheckpoint) {
  if (next_ / kFramesPerCheckpoint < index_.checkpoints_.size())
    pos_ = index_.checkpoints_[next_ / kFramesPerCheckpoint].streamPos;
  Frame skipped;
  // Decodes the frames before first, which leaves the running offset and end time that Next builds
  // on.
  while (next_ < first && Next(skipped)) {
  }
}

bool FrameIndex::Reader::Next(Frame& frame) {
  if (next_ >= index_.Count()) return false;
  const Checkpoint& checkpoint = index_.checkpoints_[next_ / kFramesPerCheckpoint];
  int64_t gapUs = 0, durationUs = 0;
  size_t size = 0;
  if (next_ < index_.closed_) {
    const uint64_t header = GetVarint(index_.stream_, pos_);
    gapUs = int64_t(header >> 2);
    if (header & kHasDuration) durationUs = int64_t(GetVarint(index_.stream_, pos_));
    size = (header & kSizeNotOne) ? GetVarint(index_.stream_, pos_) : 1;
  } else {
    gapUs = index_.open_->gapUs;
    durationUs = index_.open_->lastUs - index_.open_->startUs;
    size = index_.bytes_ - index_.open_->offset;
  }
  int64_t startUs = 0;
  // At a checkpoint the stored offset and time are used; elsewhere they follow from the frame
  // before.
  if (next_ % kFramesPerCheckpoint == 0) {
    frame.offset = checkpoint.offset;
    startUs = checkpoint.startUs;
  } else {
    frame.offset = last_.offset + last_.size;
    startUs = lastEndUs_ + gapUs;
  }
  frame.size = size;
  frame.monotonic = std::chrono::steady_clock::time_point(microseconds(startUs));
  frame.wall =
      std::chrono::system_clock::time_point(microseconds(startUs + checkpoint.wallMinusMonoUs));
  frame.gap = gapUs ? std::optional<microseconds>(gapUs) : std::nullopt;
  last_ = frame;
  lastEndUs_ = startUs + durationUs;
  ++next_;
  return true;
}

Frame FrameIndex::At(size_t index) const {
  Reader reader(*this, index);
  Frame frame;
  reader.Next(frame);
  return frame;
}

size_t FrameIndex::FrameOf(size_t offset) const {
  // The last checkpoint at or before offset, then frame by frame.
  auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), offset,
                                [](size_t o, const Checkpoint& c) { return o < c.offset; });
  if (after == checkpoints_.begin()) return 0;
  size_t index = size_t(after - checkpoints_.begin() - 1) * kFramesPerCheckpoint;
  Reader reader(*this, index);
  Frame frame;
  while (reader.Next(frame) && frame.offset + frame.size <= offset)
    ++index;
  // An offset past the last byte gives the last frame, and an empty index gives 0.
  return std::min(index, Count() ? Count() - 1 : 0);
}

size_t FrameIndex::MemoryBytes() const {
  return stream_.capacity() + checkpoints_.capacity() * sizeof(Checkpoint);
}
