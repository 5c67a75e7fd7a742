/*
 * Keeps bytes in fixed-size chunks added at the end; an offset's high bits pick the chunk and its
 * low bits the place inside it.
 */
#include "app/receivedbytes.h"

#include <algorithm>
#include <cstring>

void ReceivedBytes::Append(std::string_view bytes) {
  Append(bytes, lastArrival_);
}

void ReceivedBytes::Append(std::string_view bytes, const Arrival& arrival) {
  frames_.Add(bytes.size(), arrival);
  lastArrival_ = arrival;
  Store(bytes);
}

void ReceivedBytes::Store(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t used = size_ & kChunkMask;
    // With exactly 1048576 bytes held, used is 0 and chunk index 1 equals the chunk count, so a
    // second chunk is added.
    if (used == 0 && (size_ >> kChunkBits) == chunks_.size())
      chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkSize));
    const size_t n = std::min(bytes.size(), kChunkSize - used);
    std::memcpy(chunks_[size_ >> kChunkBits].get() + used, bytes.data(), n);
    size_ += n;
    bytes.remove_prefix(n);
  }
}

void ReceivedBytes::Clear() {
  chunks_.clear();
  size_ = 0;
  frames_.Clear();
}

std::string ReceivedBytes::Copy(size_t offset, size_t count) const {
  if (offset >= size_) return {};
  // The check above keeps this subtraction from wrapping, and offset + count, which could
  // overflow, is not formed.
  count = std::min(count, size_ - offset);
  std::string out(count, '\0');
  size_t done = 0;
  while (done < count) {
    const size_t at = offset + done;
    const size_t n = std::min(count - done, kChunkSize - (at & kChunkMask));
    std::memcpy(out.data() + done, chunks_[at >> kChunkBits].get() + (at & kChunkMask), n);
    done += n;
  }
  return out;
}
