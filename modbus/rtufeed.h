#pragma once
// Hands a window's received frames to an RtuMonitor as they end: it follows
// the reads as they are appended to the bytes, notes the longest silence
// inside each frame, and gives a frame over when the next one starts or when
// the line has been quiet for so long that no read can join it any more
// (LatestJoin, the same rule the bytes' framing follows). Decoding begun over
// frames held already (CatchUp) gives those over in slices (GiveOverHeld),
// oldest first; reads that come meanwhile are followed and wait their turn.

#include <deque>
#include <optional>

#include "modbus/rtumonitor.h"
#include "received/receivedbytes.h"

class RtuFeed {
 public:
  explicit RtuFeed(RtuMonitor& monitor) : monitor_(monitor) {}

  // After `bytes` took in a read of `size` bytes that arrived at `arrival`.
  void TakeRead(const ReceivedBytes& bytes, size_t size, const Arrival& arrival);
  // Decoding begins over the frames the bytes hold already: all but the
  // newest wait for GiveOverHeld, and the newest is given over when it
  // ends; their silences were not followed.
  void CatchUp(const ReceivedBytes& bytes);
  // Gives over up to `most` of the frames held before CatchUp; then, once
  // none is left, those that have ended since. True while frames held before wait.
  bool GiveOverHeld(const ReceivedBytes& bytes, size_t most);
  // Whether frames held before CatchUp wait to be given over: until then
  // nothing else is given over, nor is anything due.
  bool Behind() const { return given_ < heldEnd_; }
  // Gives over the frames before `end` (at most all but the newest) that are not yet given over.
  void GiveOverBefore(const ReceivedBytes& bytes, size_t end);
  // Gives over the newest frame when the line has been quiet long enough; true
  // when it did: the caller ends it in the bytes (FrameIndex::EndNewest), so
  // that a read taken late, stamped before `now`, does not join it there.
  bool Advance(const ReceivedBytes& bytes, RtuClock::time_point now);
  // Gives over the newest frame when the bytes say it has ended
  // (FrameIndex::EndBefore, when the link's own send began).
  void GiveOverEnded(const ReceivedBytes& bytes);
  // When Advance has a frame to give over; none while it has none.
  std::optional<RtuClock::time_point> NextDeadline(const ReceivedBytes& bytes) const;
  // After the bytes were cleared.
  void Clear();
  // Lets the monitor go of the notes of frames the bytes no longer hold
  // (those dropped past the history limit); frames dropped before they were
  // given over are skipped.
  void ForgetDropped(const ReceivedBytes& bytes);

 private:
  // A frame whose every read was taken here.
  struct Followed {
    size_t index;
    RtuClock::time_point lastRead;
    std::chrono::microseconds longestSilence{0};
    std::chrono::microseconds firstReadTime{0};  // the first read's bytes on the wire
  };
  // Frame `index` of the bytes; frames asked for in order are read on from
  // the last one, all but the newest, which may still grow.
  Frame FrameAt(const ReceivedBytes& bytes, size_t index);
  // The quiet time after which no read can join the newest frame.
  static std::chrono::microseconds Settle(const ReceivedBytes& bytes);
  // Time since the last read, to the microsecond, as the bytes' framing counts it.
  std::chrono::microseconds QuietAt(RtuClock::time_point now) const;

  RtuMonitor& monitor_;
  std::optional<FrameIndex::Reader> reader_;  // over the bytes' frames, at readerNext_
  size_t readerNext_ = 0;
  size_t given_ = 0;               // frames given over
  size_t seen_ = 0;                // frames seen
  size_t heldEnd_ = 0;             // the frames before it were held before CatchUp
  std::deque<Followed> followed_;  // not yet given over, in order
  RtuClock::time_point lastRead_{};
};
