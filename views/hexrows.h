#pragma once
// The rows of the hex view: `perRow` bytes a row, and with frames each frame
// starts a row (a frame is a group of rows). Kept incrementally; lookup walks
// at most one checkpoint's worth of frames. Rows keep their numbers when the
// oldest bytes are dropped; those from FirstRow() on are held.

#include <cstddef>
#include <deque>

#include "received/receivedbytes.h"

class HexRowIndex {
 public:
  // Starts anew when the row width or framing changes.
  void Configure(size_t perRow, bool frames);
  void Update(const ReceivedBytes& bytes);
  // Always at least 1.
  size_t RowCount(const ReceivedBytes& bytes) const;
  // The first row none of whose bytes was dropped (as of the last Update).
  size_t FirstRow() const { return firstRow_; }
  struct Range {
    size_t begin = 0, end = 0;
    bool startsFrame = false;
  };
  // For FirstRow() <= row.
  Range Row(const ReceivedBytes& bytes, size_t row) const;

 private:
  void Reset();
  size_t Rows(size_t size) const { return (size + perRow_ - 1) / perRow_; }
  void CountFrames(const FrameIndex& frames);
  // Where frame `frame` starts: its first row.
  size_t RowsBefore(const FrameIndex& frames, size_t frame) const;
  size_t FirstRowAfter(const ReceivedBytes& bytes, size_t offset) const;

  size_t perRow_ = 16;
  bool frames_ = false;
  size_t seenBytes_ = 0;
  // Frames counted so far (all but the newest, which may grow) and their rows.
  size_t countedFrames_ = 0;
  size_t countedRows_ = 0;
  // [g] = rows before frame (firstGroup_ + g) * kFramesPerCheckpoint
  std::deque<size_t> groupRows_;
  size_t firstGroup_ = 0;
  size_t firstRow_ = 0;
  size_t firstRowFor_ = 0;  // the first byte held when firstRow_ was found
};
