/*
 * Turns row numbers into byte ranges and byte offsets into row numbers. Update has to run after
 * Configure and whenever the bytes change, because the lookups start from the totals it leaves.
 * With frames, those totals stop short of the newest one, whose size is read again at each lookup.
 * Without frames, dividing by the row width is enough.
 */
#include "views/hexrows.h"

#include <algorithm>

namespace {

constexpr size_t kGroup = FrameIndex::kFramesPerCheckpoint;

}  // namespace

void HexRowIndex::Configure(size_t perRow, bool frames) {
  perRow = std::max<size_t>(1, perRow);
  if (perRow == perRow_ && frames == frames_) return;
  perRow_ = perRow;
  frames_ = frames;
  Reset();
}

void HexRowIndex::Reset() {
  seenBytes_ = countedFrames_ = countedRows_ = firstGroup_ = firstRow_ = firstRowFor_ = 0;
  groupRows_.clear();
}

void HexRowIndex::Update(const ReceivedBytes& bytes) {
  if (bytes.Size() < seenBytes_) Reset();  // the bytes were cleared
  seenBytes_ = bytes.Size();
  if (frames_) CountFrames(bytes.Frames());
  // Comes after CountFrames, as the search for the first row uses its totals.
  if (bytes.Begin() != firstRowFor_) {
    firstRow_ = FirstRowAfter(bytes, bytes.Begin());
    firstRowFor_ = bytes.Begin();
  }
}

void HexRowIndex::CountFrames(const FrameIndex& frames) {
  if (countedFrames_ < frames.First()) {
    // Frames were dropped before they were counted: count on from there.
    countedFrames_ = frames.First();
    groupRows_.clear();
  }
  if (groupRows_.empty()) firstGroup_ = countedFrames_ / kGroup;
  while (firstGroup_ < frames.First() / kGroup && !groupRows_.empty()) {
    groupRows_.pop_front();
    ++firstGroup_;
  }
  // The newest frame stays out: with 5 frames counting stops at countedFrames_ = 4.
  if (frames.Count() <= countedFrames_ + 1) return;
  FrameIndex::Reader reader(frames, countedFrames_);
  Frame frame;
  while (countedFrames_ + 1 < frames.Count() && reader.Next(frame)) {
    if (countedFrames_ % kGroup == 0) {
      if (groupRows_.empty()) firstGroup_ = countedFrames_ / kGroup;
      groupRows_.push_back(countedRows_);
    }
    countedRows_ += Rows(frame.size);
    ++countedFrames_;
  }
}

size_t HexRowIndex::RowsBefore(const FrameIndex& frames, size_t frame) const {
  size_t from = countedFrames_, rows = countedRows_;
  const size_t group = frame / kGroup;
  if (frame < countedFrames_ && group >= firstGroup_ && group - firstGroup_ < groupRows_.size()) {
    from = group * kGroup;
    rows = groupRows_[group - firstGroup_];
  }
  FrameIndex::Reader reader(frames, from);
  Frame f;
  for (; from < frame && reader.Next(f); ++from)
    rows += Rows(f.size);
  return rows;
}

size_t HexRowIndex::FirstRowAfter(const ReceivedBytes& bytes, size_t offset) const {
  const FrameIndex& frames = bytes.Frames();
  if (!frames_ || frames.Count() == 0) return Rows(offset);
  if (offset >= frames.Bytes()) return RowCount(bytes);
  const size_t index = frames.FrameOf(offset);
  const Frame frame = frames.At(index);
  // Rows rounds up, which skips a row that lost some of its bytes: at 16 a row, an offset 20 bytes
  // into a frame gives its third row, starting at byte 32.
  return RowsBefore(frames, index) + Rows(offset - std::min(offset, frame.offset));
}

size_t HexRowIndex::RowCount(const ReceivedBytes& bytes) const {
  if (!frames_ || bytes.Frames().Count() == 0) return std::max<size_t>(1, Rows(bytes.Size()));
  return countedRows_ + Rows(bytes.Frames().At(bytes.Frames().Count() - 1).size);
}

HexRowIndex::Range HexRowIndex::Row(const ReceivedBytes& bytes, size_t row) const {
  if (!frames_ || bytes.Frames().Count() == 0) {
    const size_t begin = std::min(bytes.Size(), row * perRow_);
    return {begin, std::min(bytes.Size(), begin + perRow_), false};
  }
  // The group that holds the row, then frame by frame.
  size_t frameIndex = countedFrames_, rowsBefore = countedRows_;
  if (!groupRows_.empty() && row < countedRows_) {
    // Finds the first group starting after the row; the one before holds it. With groupRows_ {0,
    // 300, 650}, row 400 starts from the group at 300. Rows from countedRows_ on belong to the
    // newest frame and skip this.
    const auto after = std::upper_bound(groupRows_.begin(), groupRows_.end(), row);
    const size_t g = after == groupRows_.begin() ? 0 : size_t(after - groupRows_.begin()) - 1;
    frameIndex = (firstGroup_ + g) * kGroup;
    rowsBefore = groupRows_[g];
  }
  FrameIndex::Reader reader(bytes.Frames(), frameIndex);
  Frame frame;
  while (reader.Next(frame)) {
    const size_t rows = Rows(frame.size);
    if (row < rowsBefore + rows) {
      // At 16 a row, a 20-byte frame at offset 100 with 7 rows before it gives row 7 as [100, 116)
      // and row 8 as [116, 120).
      const size_t begin = frame.offset + (row - rowsBefore) * perRow_;
      return {begin, std::min(frame.offset + frame.size, begin + perRow_), row == rowsBefore};
    }
    rowsBefore += rows;
  }
  // A row past the last gets an empty range at the end.
  return {bytes.Size(), bytes.Size(), false};
}
