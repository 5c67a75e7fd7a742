#include "views/hexrows.h"

#include <algorithm>

void HexRowIndex::Configure(size_t perRow, bool frames) {
  perRow = std::max<size_t>(1, perRow);
  if (perRow == perRow_ && frames == frames_) return;
  perRow_ = perRow;
  frames_ = frames;
  Reset();
}

void HexRowIndex::Reset() {
  seenBytes_ = countedFrames_ = countedRows_ = 0;
  groupRows_.clear();
}

void HexRowIndex::Update(const ReceivedBytes& bytes) {
  if (bytes.Size() < seenBytes_) Reset();  // the bytes were cleared
  seenBytes_ = bytes.Size();
  if (!frames_) return;
  const FrameIndex& frames = bytes.Frames();
  if (frames.Count() <= countedFrames_ + 1) return;
  FrameIndex::Reader reader(frames, countedFrames_);
  Frame frame;
  while (countedFrames_ + 1 < frames.Count() && reader.Next(frame)) {
    if (countedFrames_ % FrameIndex::kFramesPerCheckpoint == 0) groupRows_.push_back(countedRows_);
    countedRows_ += Rows(frame.size);
    ++countedFrames_;
  }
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
  const auto after = std::upper_bound(groupRows_.begin(), groupRows_.end(), row);
  const size_t group = after == groupRows_.begin() ? 0 : size_t(after - groupRows_.begin()) - 1;
  size_t rowsBefore = groupRows_.empty() ? 0 : groupRows_[group];
  FrameIndex::Reader reader(bytes.Frames(), group * FrameIndex::kFramesPerCheckpoint);
  Frame frame;
  while (reader.Next(frame)) {
    const size_t rows = Rows(frame.size);
    if (row < rowsBefore + rows) {
      const size_t begin = frame.offset + (row - rowsBefore) * perRow_;
      return {begin, std::min(frame.offset + frame.size, begin + perRow_), row == rowsBefore};
    }
    rowsBefore += rows;
  }
  return {bytes.Size(), bytes.Size(), false};
}
