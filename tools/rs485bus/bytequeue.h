#pragma once
// A bounded first-in first-out queue of bytes on a ring buffer.

#include <cstddef>
#include <string_view>
#include <vector>

class ByteQueue {
 public:
  explicit ByteQueue(std::size_t capacity) : ring_(capacity) {}

  // Appends what fits of bytes; gives the count appended.
  std::size_t Push(std::string_view bytes);
  // The bytes at the front that lie in one piece (all of them or the part
  // before the ring wraps).
  std::string_view Front() const;
  // Removes count bytes (at most size()) from the front.
  void Pop(std::size_t count);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  std::vector<char> ring_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};
