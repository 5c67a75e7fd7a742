#include "modbus/rtufeed.h"

#include <algorithm>

using std::chrono::duration_cast;
using std::chrono::microseconds;

void RtuFeed::TakeRead(const ReceivedBytes& bytes, size_t size, const Arrival& arrival) {
  const FrameIndex& frames = bytes.Frames();
  const microseconds onWire = frames.ByteTime() * int64_t(size);
  if (frames.Count() > seen_) {
    // A new frame: the one before it has ended.
    if (seen_ > given_) GiveOver(bytes, seen_ - 1);
    seen_ = frames.Count();
    longestSilence_ = microseconds(0);
    firstReadTime_ = onWire;
  } else {
    const microseconds quiet = duration_cast<microseconds>(arrival.monotonic - lastRead_) - onWire;
    longestSilence_ = std::max(longestSilence_, quiet);
  }
  lastRead_ = arrival.monotonic;
}

microseconds RtuFeed::Settle(const ReceivedBytes& bytes) {
  // Twice the gap: a read that is taken late still joins its own frame.
  return 2 * bytes.Frames().Gap() + microseconds(1000);
}

void RtuFeed::Advance(const ReceivedBytes& bytes, RtuClock::time_point now) {
  if (seen_ > given_ && now - lastRead_ >= Settle(bytes)) GiveOver(bytes, seen_ - 1);
}

std::optional<RtuClock::time_point> RtuFeed::NextDeadline(const ReceivedBytes& bytes) const {
  if (seen_ <= given_) return std::nullopt;
  return lastRead_ + Settle(bytes);
}

void RtuFeed::GiveOver(const ReceivedBytes& bytes, size_t index) {
  // Frames given over are final; the monitor counts them in order.
  for (; given_ < index; ++given_) {
    const Frame skipped = bytes.Frames().At(given_);
    const std::string head =
        bytes.Copy(skipped.offset, std::min(skipped.size, kRtuMaximumFrame + 1));
    monitor_.TakeFrame({head, skipped.monotonic, skipped.monotonic, skipped.gap, microseconds(0)});
  }
  const Frame frame = bytes.Frames().At(index);
  const std::string head = bytes.Copy(frame.offset, std::min(frame.size, kRtuMaximumFrame + 1));
  RtuFrame taken{head, frame.monotonic - firstReadTime_, lastRead_, frame.gap, longestSilence_};
  monitor_.TakeFrame(taken);
  given_ = index + 1;
}

void RtuFeed::Clear() {
  given_ = seen_ = 0;
  longestSilence_ = firstReadTime_ = microseconds(0);
}
