#pragma once
// Hands a window's received frames to an RtuMonitor as they end: it follows
// the reads as they are appended to the bytes, notes the longest silence
// inside each frame, and gives a frame over when the next one starts or when
// the line has been quiet for longer than the frame gap.

#include <optional>

#include "modbus/rtumonitor.h"
#include "received/receivedbytes.h"

class RtuFeed {
 public:
  explicit RtuFeed(RtuMonitor& monitor) : monitor_(monitor) {}

  // After `bytes` took in a read of `size` bytes that arrived at `arrival`.
  void TakeRead(const ReceivedBytes& bytes, size_t size, const Arrival& arrival);
  // Gives over the frames the bytes hold already, all but the newest, which
  // is given over when it ends; their silences were not followed.
  void CatchUp(const ReceivedBytes& bytes);
  // Gives over the newest frame when the line has been quiet long enough.
  void Advance(const ReceivedBytes& bytes, RtuClock::time_point now);
  // Gives over the newest frame when the line had been quiet for a frame gap
  // after it by `at`, when the link's own send began: what the window read
  // before it is a frame that ended. The caller has taken every read before `at`.
  void EndBefore(const ReceivedBytes& bytes, RtuClock::time_point at);
  // When Advance has a frame to give over; none while it has none.
  std::optional<RtuClock::time_point> NextDeadline(const ReceivedBytes& bytes) const;
  // After the bytes were cleared.
  void Clear();
  // Lets the monitor go of the notes of frames the bytes no longer hold
  // (those dropped past the history limit); frames dropped before they were
  // given over are skipped.
  void ForgetDropped(const ReceivedBytes& bytes);

 private:
  // Gives over the frames before `end` that are not yet given over.
  void GiveOverBefore(const ReceivedBytes& bytes, size_t end);
  // Frame `index` of the bytes; frames asked for in order are read on from
  // the last one, all but the newest, which may still grow.
  Frame FrameAt(const ReceivedBytes& bytes, size_t index);
  // The quiet time after which no read can join the newest frame.
  static std::chrono::microseconds Settle(const ReceivedBytes& bytes);

  RtuMonitor& monitor_;
  std::optional<FrameIndex::Reader> reader_;  // over the bytes' frames, at readerNext_
  size_t readerNext_ = 0;
  size_t given_ = 0;       // frames given over
  size_t seen_ = 0;        // frames seen
  bool followed_ = false;  // every read of the newest frame was taken here
  RtuClock::time_point lastRead_{};
  std::chrono::microseconds longestSilence_{0};
  std::chrono::microseconds firstReadTime_{0};  // the first read's bytes on the wire
};
