#pragma once
// Every byte a terminal window has received since its last Clear, kept once
// for both of its views, with its frames. Appending never moves the bytes
// already held. Past a history limit the oldest bytes can be dropped in
// whole chunks (DropOldest): offsets stay as they were, and the bytes held
// are [Begin(), Size()).

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "received/appendonlychunks.h"
#include "received/arrival.h"
#include "received/frameindex.h"

class ReceivedBytes {
 public:
  ReceivedBytes() = default;
  // A copy is a snapshot (see Snapshot).
  ReceivedBytes(const ReceivedBytes&) = default;
  ReceivedBytes& operator=(const ReceivedBytes&) = delete;

  // Bytes without a time of their own: they join the newest frame.
  void Append(std::string_view bytes);
  // Bytes one read took, stamped with the time it took them; ownEcho: the
  // link's echo check read them as the echo of its send.
  void Append(std::string_view bytes, const Arrival& arrival, bool ownEcho = false);
  // Empties the bytes and the frames; the frame gap and byte time stay.
  void Clear();
  // How many times Clear was called.
  size_t Clears() const { return clears_; }
  // The quiet time that starts a new frame, for the reads from now on.
  void SetFrameGap(std::chrono::microseconds gap) { frames_.SetGap(gap); }
  void SetByteTime(std::chrono::microseconds byteTime) { frames_.SetByteTime(byteTime); }
  const FrameIndex& Frames() const { return frames_; }
  // See FrameIndex::EndNewest and EndBefore.
  void EndNewestFrame() { frames_.EndNewest(); }
  void EndFrameBefore(std::chrono::steady_clock::time_point at) { frames_.EndBefore(at); }
  // Every byte received since the last Clear: the end of those held.
  size_t Size() const { return bytes_.Size(); }
  // The oldest byte still held; those before it were dropped.
  size_t Begin() const { return bytes_.Begin(); }
  // Drops the oldest bytes in whole chunks while more than `keep` bytes
  // would still be held without them, and the frames that lie before them.
  void DropOldest(size_t keep);
  static constexpr size_t kChunkBytes = size_t{1} << 20;
  // For Begin() <= offset < Size().
  char At(size_t offset) const { return bytes_[offset]; }
  // Whether the byte at offset is the link's own echo.
  bool OwnEcho(size_t offset) const;
  // Whether any byte in [begin, end) is.
  bool AnyOwnEcho(size_t begin, size_t end) const;
  // Memory the own echo's ranges hold.
  size_t OwnEchoMemoryBytes() const { return ownEcho_.MemoryBytes(); }
  // Up to `count` bytes from `offset` on (fewer at the end); offset >= Begin().
  std::string Copy(size_t offset, size_t count) const;
  // Up to `count` bytes from `offset` on, as they lie in memory: fewer at the
  // end of the bytes or of a chunk, empty from Size() on and before Begin().
  std::string_view Piece(size_t offset, size_t count) const;
  // Calls take(piece) for each Piece of up to `count` bytes from `offset` on, in order.
  template <class Take>
  void ForEachPiece(size_t offset, size_t count, Take take) const {
    for (std::string_view piece; !(piece = Piece(offset, count)).empty();) {
      take(piece);
      offset += piece.size();
      count -= piece.size();
    }
  }
  // The bytes and frames held now, sharing their memory: cheap, and safe to
  // read on another thread while this one goes on receiving or is cleared.
  ReceivedBytes Snapshot() const { return *this; }

 private:
  // The index of the first closed echo range that ends after `offset`.
  size_t FirstEchoEndingAfter(size_t offset) const;

  AppendOnlyChunks<char, 20> bytes_;  // chunks of kChunkBytes
  FrameIndex frames_;
  Arrival lastArrival_{};
  using Range = std::pair<size_t, size_t>;  // [begin, end)
  // The own echo's bytes, as ranges in order: one a send, so as many as
  // frames. Those that may no longer grow in chunks that a snapshot shares
  // and the history drops; the newest apart.
  AppendOnlyChunks<Range, 12> ownEcho_;
  Range newestEcho_{0, 0};
  size_t clears_ = 0;
};
