#pragma once
// The rows of the hex view: `perRow` bytes a row, and with frames each frame
// starts a row (a frame is a group of rows). Kept incrementally; lookup walks
// at most one checkpoint's worth of frames.

#include <cstddef>
#include <vector>

#include "received/receivedbytes.h"

class HexRowIndex {
 public:
  // Starts anew when the row width or framing changes.
  void Configure(size_t perRow, bool frames);
  void Update(const ReceivedBytes& bytes);
  // Always at least 1.
  size_t RowCount(const ReceivedBytes& bytes) const;
  struct Range {
    size_t begin = 0, end = 0;
    bool startsFrame = false;
  };
  Range Row(const ReceivedBytes& bytes, size_t row) const;

 private:
  void Reset();
  size_t Rows(size_t size) const { return (size + perRow_ - 1) / perRow_; }

  size_t perRow_ = 16;
  bool frames_ = false;
  size_t seenBytes_ = 0;
  // Frames counted so far (all but the newest, which may grow) and their rows.
  size_t countedFrames_ = 0;
  size_t countedRows_ = 0;
  std::vector<size_t> groupRows_;  // [g] = rows before frame g * kFramesPerCheckpoint
};
