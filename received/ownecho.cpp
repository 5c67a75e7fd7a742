/*
 * Holds the bytes of a send and the latest time their echo may start, and compares heard bytes
 * with them. Empty bytes_ means that no echo is awaited, so taking and giving up both clear it.
 */
#include "received/ownecho.h"

#include <algorithm>

using std::chrono::microseconds;

OwnEcho::Clock::time_point LineEndOfSend(size_t size, OwnEcho::Clock::time_point begin,
                                         OwnEcho::Clock::time_point end, microseconds byteTime) {
  // Ten bytes at 1041 us each end 10410 us after begin, even if the write returned after 50.
  return std::max(end, begin + byteTime * int64_t(size));
}

void OwnEcho::Sent(std::string_view bytes, Clock::time_point begin, Clock::time_point end,
                   microseconds byteTime, microseconds allowance) {
  bytes_ = std::string(bytes);
  latestStart_ = LineEndOfSend(bytes.size(), begin, end, byteTime) + allowance;
}

void OwnEcho::Continued(std::string_view bytes, Clock::time_point begin, Clock::time_point end,
                        microseconds byteTime, microseconds allowance) {
  if (!Awaited()) return Sent(bytes, begin, end, byteTime, allowance);
  // The echo starts with the first piece's.
  bytes_ += bytes;
}

bool OwnEcho::Take(std::string_view bytes, Clock::time_point start) {
  // A late start passes this test so that TakeFront can give the echo up.
  if (Awaited() && start <= latestStart_ && bytes.size() != bytes_.size()) return false;
  return TakeFront(bytes, start) > 0;
}

size_t OwnEcho::TakeFront(std::string_view bytes, Clock::time_point start) {
  if (!Awaited()) return 0;
  if (start > latestStart_) {
    bytes_.clear();
    return 0;
  }
  // A mismatch in time leaves the echo awaited.
  if (!bytes.starts_with(bytes_)) return 0;
  const size_t taken = bytes_.size();
  bytes_.clear();
  return taken;
}
