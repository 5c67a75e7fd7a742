#pragma once
// Append-only storage in fixed-size chunks. A copy shares the chunks (a cheap
// snapshot for another thread): appending writes only items past the copy's
// size and never moves those held, and Clear lets go of the chunks instead of
// reusing them, so a copy stays valid and unchanged while the original grows.
// DropBefore lets go of the oldest whole chunks; indexes stay as they were.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

template <class T, size_t kChunkBits>
class AppendOnlyChunks {
 public:
  static constexpr size_t kChunkSize = size_t{1} << kChunkBits;

  size_t Size() const { return size_; }
  // The first item still held (a multiple of kChunkSize).
  size_t Begin() const { return firstChunk_ << kChunkBits; }
  // For Begin() <= i < Size().
  const T& operator[](size_t i) const {
    return chunks_[(i >> kChunkBits) - firstChunk_][i & kChunkMask];
  }
  void PushBack(const T& item) { Append(std::span<const T>(&item, 1)); }
  void Append(std::span<const T> items) {
    while (!items.empty()) {
      const size_t used = size_ & kChunkMask;
      if (used == 0 && (size_ >> kChunkBits) == firstChunk_ + chunks_.size())
        chunks_.push_back(std::make_shared_for_overwrite<T[]>(kChunkSize));
      const size_t n = std::min(items.size(), kChunkSize - used);
      std::copy_n(items.data(), n, chunks_.back().get() + used);
      size_ += n;
      items = items.subspan(n);
    }
  }
  // The items from `offset` on, up to `count` of them and no further than the
  // end of the chunk that holds `offset`; none before Begin().
  std::span<const T> Piece(size_t offset, size_t count) const {
    if (offset >= size_ || offset < Begin()) return {};
    count = std::min({count, size_ - offset, kChunkSize - (offset & kChunkMask)});
    return {&(*this)[offset], count};
  }
  // Lets go of the chunks that hold only items before `offset`.
  void DropBefore(size_t offset) {
    const size_t drop = std::min(offset >> kChunkBits, size_ >> kChunkBits);
    if (drop <= firstChunk_) return;
    chunks_.erase(chunks_.begin(), chunks_.begin() + ptrdiff_t(drop - firstChunk_));
    firstChunk_ = drop;
  }
  void Clear() {
    chunks_.clear();
    size_ = 0;
    firstChunk_ = 0;
  }
  size_t MemoryBytes() const { return chunks_.size() * kChunkSize * sizeof(T); }

 private:
  static constexpr size_t kChunkMask = kChunkSize - 1;

  std::vector<std::shared_ptr<T[]>> chunks_;  // from chunk firstChunk_ on
  size_t size_ = 0;
  size_t firstChunk_ = 0;
};
