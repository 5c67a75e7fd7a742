#include "received/ownecho.h"

#include <algorithm>

using std::chrono::microseconds;

OwnEcho::Clock::time_point LineEndOfSend(size_t size, OwnEcho::Clock::time_point begin,
                                         OwnEcho::Clock::time_point end, microseconds byteTime) {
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
  if (!Awaited()) return false;
  if (start > latestStart_) {
    bytes_.clear();
    return false;
  }
  if (bytes != bytes_) return false;
  bytes_.clear();
  return true;
}
