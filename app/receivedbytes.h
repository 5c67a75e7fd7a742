#pragma once
// Every byte a terminal window has received since its last Clear, kept once
// for both of its views, with its frames. Appending never moves the bytes
// already held.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/arrival.h"
#include "app/frameindex.h"

class ReceivedBytes {
 public:
  // Bytes without a time of their own: they join the newest frame.
  void Append(std::string_view bytes);
  // Bytes one read took, stamped with the time it took them.
  void Append(std::string_view bytes, const Arrival& arrival);
  // Empties the bytes and the frames; the frame gap stays.
  void Clear();
  // The quiet time that starts a new frame, for the reads from now on.
  void SetFrameGap(std::chrono::microseconds gap) { frames_.SetGap(gap); }
  void SetByteTime(std::chrono::microseconds byteTime) { frames_.SetByteTime(byteTime); }
  const FrameIndex& Frames() const { return frames_; }
  size_t Size() const { return size_; }
  char At(size_t offset) const { return chunks_[offset >> kChunkBits][offset & kChunkMask]; }
  // Up to `count` bytes from `offset` on (fewer at the end).
  std::string Copy(size_t offset, size_t count) const;

 private:
  static constexpr size_t kChunkBits = 20;  // 1 MiB chunks
  static constexpr size_t kChunkSize = size_t{1} << kChunkBits;
  static constexpr size_t kChunkMask = kChunkSize - 1;

  void Store(std::string_view bytes);

  std::vector<std::unique_ptr<char[]>> chunks_;
  size_t size_ = 0;
  FrameIndex frames_;
  Arrival lastArrival_{};
};
