#pragma once
// Tells the echo of a link's own send from bytes that only look like it.
// Bytes heard are the echo when they equal what was sent and start while the
// sent bytes are on the line or within the allowance after (a frame gap:
// nothing that starts sooner can be a frame of its own). A send's echo is
// taken once; a request repeated later with the same bytes is a new frame.

#include <chrono>
#include <string>
#include <string_view>

// When bytes written from `begin` to `end` have left the line: a write may
// return before they have (a buffering driver, a pty), so their line time
// from the write's start at the earliest.
std::chrono::steady_clock::time_point LineEndOfSend(size_t size,
                                                    std::chrono::steady_clock::time_point begin,
                                                    std::chrono::steady_clock::time_point end,
                                                    std::chrono::microseconds byteTime);

class OwnEcho {
 public:
  using Clock = std::chrono::steady_clock;

  // The link began writing `bytes` at `begin`; the write (or the wait for the
  // transmitter to run empty) ended at `end`. A byte takes `byteTime` on the
  // line. Any echo still awaited is given up.
  void Sent(std::string_view bytes, Clock::time_point begin, Clock::time_point end,
            std::chrono::microseconds byteTime, std::chrono::microseconds allowance);
  // More bytes of the same frame (a reply sent in pieces): the awaited echo
  // goes on with them. Without one awaited, as Sent.
  void Continued(std::string_view bytes, Clock::time_point begin, Clock::time_point end,
                 std::chrono::microseconds byteTime, std::chrono::microseconds allowance);
  // Whether `bytes`, which started at `start`, are the awaited echo; if so it
  // is taken. A frame that starts too late for the echo gives it up.
  bool Take(std::string_view bytes, Clock::time_point start);
  // As Take, for bytes that may go on past the echo (the next frame arrived
  // joined to it): how many of them are the echo, taken; 0 for none.
  size_t TakeFront(std::string_view bytes, Clock::time_point start);
  // Whether an echo is awaited.
  bool Awaited() const { return !bytes_.empty(); }
  // The latest moment the echo can start.
  Clock::time_point LatestStart() const { return latestStart_; }
  void Clear() { bytes_.clear(); }

 private:
  std::string bytes_;
  Clock::time_point latestStart_{};
};
