/*
 * Passes each received frame on to the monitor once, in order, after it has ended. TakeRead counts
 * the frames and times the newest one; a newer frame, enough quiet (Advance) or the bytes' own
 * word (GiveOverEnded) ends it, and GiveOverBefore then hands it on. The monitor numbers frames as
 * they come, so given_ must move in step with it: one TakeFrame for each index, with dropped
 * frames made up for in ForgetDropped.
 */
#include "modbus/rtufeed.h"

#include <algorithm>

#include "modbus/rtujoined.h"

using std::chrono::duration_cast;
using std::chrono::microseconds;

void RtuFeed::TakeRead(const ReceivedBytes& bytes, size_t size, const Arrival& arrival) {
  const FrameIndex& frames = bytes.Frames();
  const microseconds since = duration_cast<microseconds>(arrival.monotonic - lastRead_);
  // A burst that came faster than the line carries it is dated by its
  // arrival, and tells nothing of the line's silence before it.
  const microseconds onWire = LineTimeOfRead(since, size, frames.ByteTime(), frames.Gap());
  const bool burst = onWire < frames.ByteTime() * int64_t(size);
  if (frames.Count() > seen_) {
    // A new frame: the ones before it have ended.
    seen_ = frames.Count();
    followed_.push_back({seen_ - 1, arrival.monotonic, microseconds(0), onWire});
    if (!Behind()) GiveOverBefore(bytes, seen_ - 1);
  } else if (!followed_.empty() && followed_.back().index + 1 == seen_) {
    Followed& newest = followed_.back();
    // The read's own time on the wire is no silence: 5000 us between arrivals, 3000 of them on the
    // wire, leave 2000 us of quiet.
    const microseconds quiet =
        duration_cast<microseconds>(arrival.monotonic - newest.lastRead) - onWire;
    if (!burst) newest.longestSilence = std::max(newest.longestSilence, quiet);
    newest.lastRead = arrival.monotonic;
  }
  lastRead_ = std::max(lastRead_, arrival.monotonic);
}

void RtuFeed::CatchUp(const ReceivedBytes& bytes) {
  seen_ = bytes.Frames().Count();
  given_ = std::max(given_, bytes.Frames().First());
  // With frames 0 to 9 held and none given, heldEnd_ is 9: slices of 4 give 0-3, 4-7 and 8, and
  // frame 9 waits for its end.
  heldEnd_ = seen_ > 0 ? seen_ - 1 : 0;
  followed_.clear();
  if (seen_ > 0) {
    const Frame newest = bytes.Frames().Newest();
    lastRead_ = newest.monotonic + newest.duration;
  }
}

bool RtuFeed::GiveOverHeld(const ReceivedBytes& bytes, size_t most) {
  // Moves given_ past dropped frames first; they would otherwise use up part of the slice.
  ForgetDropped(bytes);
  GiveOverBefore(bytes, std::min(heldEnd_, given_ + most));
  if (!Behind() && seen_ > 0) GiveOverBefore(bytes, seen_ - 1);
  return Behind();
}

microseconds RtuFeed::Settle(const ReceivedBytes& bytes) {
  return LatestJoin(bytes.Frames().Gap());
}

// Each time is cut to whole microseconds before subtracting: from 10.9 us to 12.1 us counts as 2,
// not 1.
microseconds RtuFeed::QuietAt(RtuClock::time_point now) const {
  return duration_cast<microseconds>(now.time_since_epoch()) -
         duration_cast<microseconds>(lastRead_.time_since_epoch());
}

bool RtuFeed::Advance(const ReceivedBytes& bytes, RtuClock::time_point now) {
  if (Behind() || seen_ <= given_ || QuietAt(now) < Settle(bytes)) return false;
  GiveOverBefore(bytes, seen_);
  return true;
}

void RtuFeed::GiveOverEnded(const ReceivedBytes& bytes) {
  if (!Behind() && bytes.Frames().NewestEnded()) GiveOverBefore(bytes, seen_);
}

std::optional<RtuClock::time_point> RtuFeed::NextDeadline(const ReceivedBytes& bytes) const {
  if (Behind() || seen_ <= given_) return std::nullopt;
  // Cut the same way as in QuietAt, so that Advance succeeds at exactly this time.
  return RtuClock::time_point(duration_cast<microseconds>(lastRead_.time_since_epoch())) +
         Settle(bytes);
}

void RtuFeed::GiveOverBefore(const ReceivedBytes& bytes, size_t end) {
  ForgetDropped(bytes);
  for (end = std::min(end, seen_); given_ < end; ++given_) {
    const Frame frame = FrameAt(bytes, given_);
    // Enough to tell frames joined on arrival, and that a longer one is too long.
    const std::string head = bytes.Copy(frame.offset, std::min(frame.size, kRtuMaximumJoined + 1));
    // Entries left over from frames that were dropped before their turn.
    while (!followed_.empty() && followed_.front().index < given_)
      followed_.pop_front();
    if (!followed_.empty() && followed_.front().index == given_) {
      const Followed& f = followed_.front();
      monitor_.TakeFrame(
          {head, frame.monotonic - f.firstReadTime, f.lastRead, frame.gap, f.longestSilence});
      followed_.pop_front();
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
  // Reads up to and including `index`: with readerNext_ at 5 and index 7 it reads 5, 6 and 7 and
  // returns the last.
  while (readerNext_ <= index && reader_->Next(frame))
    ++readerNext_;
  return frame;
}

void RtuFeed::ForgetDropped(const ReceivedBytes& bytes) {
  const size_t first = bytes.Frames().First();
  monitor_.DropBefore(first);
  given_ = std::max(given_, first);
}

// The monitor is not cleared here; its numbering has to restart together with this one.
void RtuFeed::Clear() {
  reader_.reset();
  given_ = seen_ = heldEnd_ = 0;
  followed_.clear();
}
