/*
 * Groups timed reads into frames and keeps the closed ones as a compressed bit stream. Add either
 * grows the open frame or closes it, which writes its record, and then opens the next. Writer and
 * Reader run the same GapPredictor over the same gaps, so a record can only be decoded in order
 * from the start of its group. There a checkpoint gives the bit position, offset and times, and
 * the prediction starts afresh; lookups find the group first and then read forward.
 */
#include "received/frameindex.h"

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

// Folds the sign into the lowest bit, so that errors near zero on either side get short codes: 0,
// -1, 1, -2 become 0, 1, 2, 3.
uint64_t ZigZag(int64_t value) {
  return (uint64_t(value) << 1) ^ uint64_t(value >> 63);
}
int64_t UnZigZag(uint64_t value) {
  return int64_t(value >> 1) ^ -int64_t(value & 1);
}

}  // namespace

microseconds ByteTimeFor(int baud) {
  return baud > 0 ? microseconds(10'000'000 / baud) : microseconds(0);
}

microseconds FrameGapFor(int baud, double userMs) {
  // The cap comes before the rounding, so a huge setting stays within llround's range; 0.0002 ms
  // rounds to 0 and is raised to 1 us.
  if (userMs > 0)
    return microseconds(std::max(1LL, std::llround(std::min(userMs, kMaxUserFrameGapMs) * 1000)));
  if (baud > 19200 || baud <= 0) return microseconds(1750);
  return microseconds(std::llround(3.5 * 11 * 1e6 / baud));
}

microseconds LatestJoin(microseconds gap) {
  return 2 * gap + kLongestReadLatency;
}

microseconds LineTimeOfRead(microseconds sincePreviousRead, size_t size, microseconds byteTime,
                            microseconds gap) {
  // At 9600 baud (1041 us a byte, gap 4010), 64 bytes need 66624 us and cannot have fitted into
  // 1000 us, so they count as 0. For 26 bytes after 29000 us, the line time of 27066 would leave
  // only 1934 us quiet, but LatestJoin is 28020, so they count as 0 too and start a frame.
  const microseconds lineTime = int64_t(size) * byteTime;
  if (lineTime > sincePreviousRead + gap) return microseconds(0);  // could not have fitted
  // Too late to join the frame before, though its line time would have it so.
  if (sincePreviousRead >= LatestJoin(gap) && sincePreviousRead - lineTime < gap)
    return microseconds(0);
  return lineTime;
}

std::optional<microseconds> GapBeforeFrame(microseconds sincePreviousRead, size_t size,
                                           microseconds byteTime, microseconds gap) {
  const microseconds quiet =
      sincePreviousRead - LineTimeOfRead(sincePreviousRead, size, byteTime, gap);
  if (quiet < std::max(gap, microseconds(1))) return std::nullopt;
  // The whole time is returned, not the quiet part: 10 bytes after 15000 us at 9600 baud were
  // quiet for 4590 us, yet the gap is 15000.
  return sincePreviousRead;
}

int64_t GapPredictor::Predict() const {
  // Until this parity has a mean of its own, the other one's stands in.
  const int phase = known_[phase_] ? phase_ : 1 - phase_;
  return known_[phase] ? (mean16_[phase] + 8) / 16 : 0;
}

int GapPredictor::Order() const {
  int k = 0;
  // Finds the smallest k for which 2^k reaches the mean error: 10 errors with a sum of 1000 give
  // 7, as 640 < 1000 <= 1280. Without errors it is 0.
  while (k < 62 && (uint64_t(errors_) << k) < errorSum_)
    ++k;
  return k;
}

void GapPredictor::Take(int64_t gapUs, uint64_t error) {
  // Read before the update below, so the errors made while a mean was still missing do not count
  // towards the order.
  const bool bothKnown = known_[0] && known_[1];
  if (gapUs > 0) {  // 0: the first frame, which has no gap
    // The mean starts at the first gap and then moves a quarter of the way to each new one: from
    // 1000 us, a gap of 1400 takes it to 1100.
    int64_t& mean16 = mean16_[phase_];
    // Exact for a steady gap: the mean stops within 3/16 us of it.
    mean16 = known_[phase_] ? mean16 + (gapUs * 16 - mean16) / 4 : gapUs * 16;
    known_[phase_] = true;
  }
  phase_ = 1 - phase_;
  if (!bothKnown) return;
  errorSum_ += error;
  if (++errors_ == 16) {  // forget slowly, so that the order follows a change
    errorSum_ /= 2;
    errors_ /= 2;
  }
}

void FrameIndex::Clear() {
  // The assignment below resets every field, so the two settings are carried across it.
  const microseconds gap = gap_;
  const microseconds byteTime = byteTime_;
  *this = FrameIndex();
  gap_ = gap;
  byteTime_ = byteTime;
}

void FrameIndex::Add(size_t size, const Arrival& arrival) {
  // An empty frame could not be recorded, since its size - 1 would wrap.
  if (size == 0) return;
  const int64_t now = Micros(arrival.monotonic);
  int64_t gapUs = 0;
  if (open_) {
    // A continued read joins even an ended frame. Any other read after an ended frame starts a new
    // one, with a gap of at least 1 us because 0 stands for no gap.
    const microseconds since(now - open_->lastUs);
    const auto gap = arrival.continued ? std::nullopt
                     : open_->ended    ? std::optional(std::max(since, microseconds(1)))
                                       : GapBeforeFrame(since, size, byteTime_, gap_);
    if (!gap) {
      // The end never moves back, so the duration stays non-negative and can be stored unsigned.
      open_->lastUs = std::max(open_->lastUs, now);
      bytes_ += size;
      return;
    }
    gapUs = gap->count();
    CloseOpenFrame();
  }
  // Taken when the frame opens, after the one before was closed: records_ then ends exactly where
  // this frame's record will start, and Newest finds a checkpoint for a frame still open.
  if (closed_ % kFramesPerCheckpoint == 0)
    checkpoints_.PushBack({bytes_, records_.Bits(), now, Micros(arrival.wall) - now});
  open_ = OpenFrame{.offset = bytes_, .startUs = now, .lastUs = now, .gapUs = gapUs};
  bytes_ += size;
}

void FrameIndex::EndNewest() {
  if (open_) open_->ended = true;
}

void FrameIndex::EndBefore(std::chrono::steady_clock::time_point at) {
  if (open_ && Micros(at) - open_->lastUs >= gap_.count()) EndNewest();
}

// A record: the gap's difference from the prediction as a Rice code, plus 1
// for a frame of one byte and one read; else 0, the size - 1, the duration
// and the difference. Each checkpoint's frame starts the prediction anew.
void FrameIndex::CloseOpenFrame() {
  const size_t size = bytes_ - open_->offset;
  const uint64_t duration = uint64_t(open_->lastUs - open_->startUs);
  if (closed_ % kFramesPerCheckpoint == 0) predictor_ = GapPredictor();
  const uint64_t error = ZigZag(open_->gapUs - predictor_.Predict());
  // Order and prediction must both be taken before Take changes them, as the Reader does.
  const int order = predictor_.Order();
  if (size == 1 && duration == 0) {
    // A leading 0 marks the long form, hence the + 1: a gap of 1003 us predicted as 1000 has error
    // 6 and is written as 7.
    records_.PutRice(error + 1, order);
  } else {
    records_.PutRice(0, order);
    records_.PutExpGolomb(size - 1, 0);
    records_.PutExpGolomb(duration, 0);
    records_.PutRice(error, order);
  }
  predictor_.Take(open_->gapUs, error);
  ++closed_;
  open_.reset();
}

void FrameIndex::DropBefore(size_t offset) {
  // Group g may go when group g + 1 starts at or before offset.
  size_t keep = checkpoints_.Begin();
  // With checkpoints at offsets 0, 600 and 1300, an offset of 700 gives keep = 1. The last group
  // always stays, as nothing shows where it ends.
  while (keep + 1 < checkpoints_.Size() && checkpoints_[keep + 1].offset <= offset)
    ++keep;
  checkpoints_.DropBefore(keep);
  // More checkpoints may remain than were asked for, so the records are cut at the first one still
  // held, not at keep.
  if (checkpoints_.Begin() < checkpoints_.Size())
    records_.DropBefore(checkpoints_[checkpoints_.Begin()].bit);
}

FrameIndex::Reader::Reader(const FrameIndex& index, size_t first)
    : index_(index),
      next_(std::max(first, index.First()) / kFramesPerCheckpoint * kFramesPerCheckpoint) {
  if (next_ / kFramesPerCheckpoint < index_.checkpoints_.Size())
    bit_ = index_.checkpoints_[next_ / kFramesPerCheckpoint].bit;
  Frame skipped;
  // Decoding has to pass through the group's earlier frames: for first = 1000 it starts at 512 and
  // skips 488.
  while (next_ < first && Next(skipped)) {
  }
}

bool FrameIndex::Reader::Next(Frame& frame) {
  if (next_ >= index_.Count()) return false;
  const Checkpoint& checkpoint = index_.checkpoints_[next_ / kFramesPerCheckpoint];
  int64_t gapUs = 0, durationUs = 0;
  size_t size = 1;
  if (next_ < index_.closed_) {
    if (next_ % kFramesPerCheckpoint == 0) predictor_ = GapPredictor();
    BitStream::Reader bits(index_.records_, bit_);
    const int order = predictor_.Order();
    uint64_t error = bits.GetRice(order);
    if (error == 0) {
      size = size_t(bits.GetExpGolomb(0)) + 1;
      durationUs = int64_t(bits.GetExpGolomb(0));
      error = bits.GetRice(order);
    } else {
      --error;
    }
    gapUs = predictor_.Predict() + UnZigZag(error);
    // Takes the same gap and error as the writer did, which keeps the next prediction and order in
    // step with it.
    predictor_.Take(gapUs, error);
    bit_ = bits.Bit();
  } else {
    gapUs = index_.open_->gapUs;
    durationUs = index_.open_->lastUs - index_.open_->startUs;
    size = index_.bytes_ - index_.open_->offset;
  }
  int64_t startUs = 0;
  if (next_ % kFramesPerCheckpoint == 0) {
    frame.offset = checkpoint.offset;
    startUs = checkpoint.startUs;
  } else {
    frame.offset = last_.offset + last_.size;
    // Gaps count from the last read of the frame before: one that started at 5000 us and lasted
    // 300, then a gap of 1000, gives 6300.
    startUs = lastEndUs_ + gapUs;
  }
  frame.size = size;
  frame.monotonic = std::chrono::steady_clock::time_point(microseconds(startUs));
  // The whole group uses its checkpoint's clock difference, so a wall clock set meanwhile shows
  // only from the next checkpoint on.
  frame.wall =
      std::chrono::system_clock::time_point(microseconds(startUs + checkpoint.wallMinusMonoUs));
  frame.gap = gapUs ? std::optional<microseconds>(gapUs) : std::nullopt;
  frame.duration = microseconds(durationUs);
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

Frame FrameIndex::Newest() const {
  // closed_ is also the open frame's index, so this is its group.
  const Checkpoint& checkpoint = checkpoints_[closed_ / kFramesPerCheckpoint];
  Frame frame;
  frame.offset = open_->offset;
  frame.size = bytes_ - open_->offset;
  frame.monotonic = std::chrono::steady_clock::time_point(microseconds(open_->startUs));
  frame.wall = std::chrono::system_clock::time_point(
      microseconds(open_->startUs + checkpoint.wallMinusMonoUs));
  if (open_->gapUs) frame.gap = microseconds(open_->gapUs);
  frame.duration = microseconds(open_->lastUs - open_->startUs);
  return frame;
}

size_t FrameIndex::FrameOf(size_t offset) const {
  // The last checkpoint at or before offset, then frame by frame.
  size_t low = checkpoints_.Begin();
  size_t high = checkpoints_.Size();  // the first checkpoint after offset
  while (low < high) {
    const size_t middle = (low + high) / 2;
    if (checkpoints_[middle].offset <= offset)
      low = middle + 1;
    else
      high = middle;
  }
  if (low == checkpoints_.Begin()) return First();
  size_t index = (low - 1) * kFramesPerCheckpoint;
  Reader reader(*this, index);
  Frame frame;
  while (reader.Next(frame) && frame.offset + frame.size <= offset)
    ++index;
  // For an offset past the last byte the walk ends at Count(), which is brought back to the newest
  // frame, or 0 when there is none.
  return std::min(index, Count() ? Count() - 1 : 0);
}

size_t FrameIndex::MemoryBytes() const {
  return records_.MemoryBytes() + checkpoints_.MemoryBytes();
}
