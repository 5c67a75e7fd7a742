#include "modbus/rtufeed.h"

#include <algorithm>

using std::chrono::duration_cast;
using std::chrono::microseconds;

void RtuFeed::TakeRead(const ReceivedBytes& bytes, size_t size, const Arrival& arrival) {
  const FrameIndex& frames = bytes.Frames();
  const microseconds onWire = frames.ByteTime() * int64_t(size);
  if (frames.Count() > seen_) {
    // A new frame: the ones before it have ended.
    GiveOverBefore(bytes, frames.Count() - 1);
    seen_ = frames.Count();
    followed_ = true;
    longestSilence_ = microseconds(0);
    firstReadTime_ = onWire;
  } else {
    const microseconds quiet = duration_cast<microseconds>(arrival.monotonic - lastRead_) - onWire;
    longestSilence_ = std::max(longestSilence_, quiet);
  }
  lastRead_ = arrival.monotonic;
}

void RtuFeed::CatchUp(const ReceivedBytes& bytes) {
  seen_ = bytes.Frames().Count();
  followed_ = false;
  if (seen_ > 0) GiveOverBefore(bytes, seen_ - 1);
  if (seen_ > 0) lastRead_ = bytes.Frames().At(seen_ - 1).monotonic;
}

microseconds RtuFeed::Settle(const ReceivedBytes& bytes) {
  // Twice the gap: a read that is taken late still joins its own frame.
  return 2 * bytes.Frames().Gap() + microseconds(1000);
}

void RtuFeed::Advance(const ReceivedBytes& bytes, RtuClock::time_point now) {
  if (seen_ > given_ && now - lastRead_ >= Settle(bytes)) GiveOverBefore(bytes, seen_);
}

void RtuFeed::EndBefore(const ReceivedBytes& bytes, RtuClock::time_point at) {
  if (seen_ > given_ && at - lastRead_ >= bytes.Frames().Gap()) GiveOverBefore(bytes, seen_);
}

std::optional<RtuClock::time_point> RtuFeed::NextDeadline(const ReceivedBytes& bytes) const {
  if (seen_ <= given_) return std::nullopt;
  return lastRead_ + Settle(bytes);
}

void RtuFeed::GiveOverBefore(const ReceivedBytes& bytes, size_t end) {
  ForgetDropped(bytes);
  for (; given_ < end; ++given_) {
    const Frame frame = FrameAt(bytes, given_);
    const std::string head = bytes.Copy(frame.offset, std::min(frame.size, kRtuMaximumFrame + 1));
    if (given_ + 1 == seen_ && followed_) {
      monitor_.TakeFrame(
          {head, frame.monotonic - firstReadTime_, lastRead_, frame.gap, longestSilence_});
    } else {
      // Read before decoding began: its first read's time stands for both ends.
      monitor_.TakeFrame({head, frame.monotonic, frame.monotonic, frame.gap, microseconds(0)});
    }
  }
}

Frame RtuFeed::FrameAt(const ReceivedBytes& bytes, size_t index) {
  const FrameIndex& frames = bytes.Frames();
  if (index + 1 >= frames.Count()) return frames.At(index);
  // A frame found alone is read from the start of its group of frames.
  if (!reader_ || readerNext_ > index || readerNext_ < frames.First() ||
      index - readerNext_ > FrameIndex::kFramesPerCheckpoint) {
    reader_.emplace(frames, index);
    readerNext_ = index;
  }
  Frame frame;
  while (readerNext_ <= index && reader_->Next(frame))
    ++readerNext_;
  return frame;
}

void RtuFeed::ForgetDropped(const ReceivedBytes& bytes) {
  const size_t first = bytes.Frames().First();
  monitor_.DropBefore(first);
  given_ = std::max(given_, first);
}

void RtuFeed::Clear() {
  reader_.reset();
  given_ = seen_ = 0;
  followed_ = false;
  longestSilence_ = firstReadTime_ = microseconds(0);
}
