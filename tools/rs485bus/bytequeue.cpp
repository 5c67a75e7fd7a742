/*
 * Keeps bytes in a fixed ring as a start and a length, so the stored bytes may wrap past its end.
 */
#include "bytequeue.h"

#include <algorithm>
#include <cstring>

std::size_t ByteQueue::Push(std::string_view bytes) {
  const std::size_t count = std::min(bytes.size(), ring_.size() - size_);
  std::size_t tail = (head_ + size_) % ring_.size();
  // With capacity 8, head_ 6 and size_ 1, pushing 4 bytes puts one at index 7 and three from index
  // 0.
  const std::size_t first = std::min(count, ring_.size() - tail);
  std::memcpy(ring_.data() + tail, bytes.data(), first);
  std::memcpy(ring_.data(), bytes.data() + first, count - first);
  size_ += count;
  return count;
}

std::string_view ByteQueue::Front() const {
  return {ring_.data() + head_, std::min(size_, ring_.size() - head_)};
}

void ByteQueue::Pop(std::size_t count) {
  count = std::min(count, size_);
  head_ = (head_ + count) % ring_.size();
  size_ -= count;
  if (size_ == 0) head_ = 0;
}
