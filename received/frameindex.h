#pragma once
// Idle-gap framing of received bytes: a read that comes after a quiet time of
// at least the frame gap starts a new frame; the gap shown is the time
// between the two reads. The index keeps a few bits per frame: the gap to the
// microsecond, coded as its difference from a prediction, and the size and
// duration when they are not one byte and one read; a checkpoint every
// kFramesPerCheckpoint frames for lookup. A copy of the index is a snapshot
// that shares its memory (see AppendOnlyChunks). DropBefore lets go of the
// oldest frames in whole groups; frames keep their index numbers.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "received/appendonlychunks.h"
#include "received/arrival.h"
#include "received/bitstream.h"

struct Frame {
  size_t offset = 0;  // of its first byte
  size_t size = 0;    // the last frame may still grow
  // Arrival of its first read, to the microsecond.
  std::chrono::steady_clock::time_point monotonic;
  std::chrono::system_clock::time_point wall;
  // Quiet time since the previous frame's last read; none for the first.
  std::optional<std::chrono::microseconds> gap;
  // From its first read to its last.
  std::chrono::microseconds duration{0};
};

// The longest frame gap a user can set.
inline constexpr double kMaxUserFrameGapMs = 60000;
// The gap for a line of `baud` 8N1: 3.5 character times of 11 bits, and
// 1.75 ms above 19200 baud; `userMs` > 0 overrides it, rounded to the
// microsecond and bounded to [1 us, kMaxUserFrameGapMs].
std::chrono::microseconds FrameGapFor(int baud, double userMs);
// Ten bit times (8N1), rounded down to the microsecond.
std::chrono::microseconds ByteTimeFor(int baud);
// The longest a read may come after its bytes were on the line: a USB
// adapter's latency timer holds them up to 16 ms by default.
inline constexpr std::chrono::microseconds kLongestReadLatency{20'000};
// A read taken this long or longer after the one before never joins its
// frame, whatever its size: twice the gap and the longest read latency. The
// newest frame can grow no more once the line has been quiet this long; the
// decoding waits as long before it takes a frame as ended.
std::chrono::microseconds LatestJoin(std::chrono::microseconds gap);
// How long a read of `size` bytes taken `sincePreviousRead` after the one
// before was on the line before it was taken: its bytes' line time, `byteTime`
// each. None (0) when they could not have fitted on the line since the read
// before, even had that read been taken up to `gap` late, or when their line
// time would join them to the frame before though they came LatestJoin or
// later after it: then they came at once (from a pty, a network server, a
// USB adapter's batch), and their arrival dates them.
std::chrono::microseconds LineTimeOfRead(std::chrono::microseconds sincePreviousRead, size_t size,
                                         std::chrono::microseconds byteTime,
                                         std::chrono::microseconds gap);
// For a read of `size` bytes taken `sincePreviousRead` after the one before:
// the gap shown before it when it starts a new frame, none when it joins the
// frame before. Only the time since the read before less the read's line time
// (LineTimeOfRead) was quiet, and that must be at least `gap`, which counts as
// 1 us when it is less: reads at the same microsecond are one frame, and a gap
// shown is always the true time between the reads.
std::optional<std::chrono::microseconds> GapBeforeFrame(std::chrono::microseconds sincePreviousRead,
                                                        size_t size,
                                                        std::chrono::microseconds byteTime,
                                                        std::chrono::microseconds gap);

// Predicts a frame's gap from the gaps before it: a running mean of the gaps
// of even and one of odd frames, so that steady polling and request-response
// alternation are both predicted exactly and a wandering gap by its mean.
// Picks the Rice code order that codes the prediction's errors in the fewest
// bits on average, adapting to them as it goes.
class GapPredictor {
 public:
  int64_t Predict() const;
  int Order() const;
  void Take(int64_t gapUs, uint64_t error);

 private:
  int64_t mean16_[2] = {0, 0};  // in 1/16 us, of even and of odd frames
  bool known_[2] = {false, false};
  int phase_ = 0;
  uint64_t errorSum_ = 0;  // of the errors since both means were known
  uint32_t errors_ = 0;
};

class FrameIndex {
 public:
  static constexpr size_t kFramesPerCheckpoint = 512;

  void SetGap(std::chrono::microseconds gap) { gap_ = gap; }
  // A byte's time on the wire: a read of n bytes began n byte times before
  // it was taken, so only the rest of the time since the last read counts
  // as quiet (a read taken late, by a timer, is then no frame of its own),
  // unless its bytes came faster than the line carries them (LineTimeOfRead).
  void SetByteTime(std::chrono::microseconds byteTime) { byteTime_ = byteTime; }
  std::chrono::microseconds Gap() const { return gap_; }
  std::chrono::microseconds ByteTime() const { return byteTime_; }
  // Takes in a read of `size` bytes (> 0), the next after those already
  // added; a continued read joins the frame before.
  void Add(size_t size, const Arrival& arrival);
  // The newest frame takes no more reads: the next one begins a frame, its
  // gap the time since the read before. For a frame the decoding took as ended.
  void EndNewest();
  // Ends the newest frame (EndNewest) when the line had been quiet for a
  // frame gap after it by `at`, when the link's own send began.
  void EndBefore(std::chrono::steady_clock::time_point at);
  bool NewestEnded() const { return open_ && open_->ended; }
  void Clear();
  // Lets go of the oldest groups of frames that all end at or before
  // `offset`, as far as their memory comes in whole chunks. The frame that
  // holds `offset` and all after it stay.
  void DropBefore(size_t offset);
  // The first frame still held (0 until frames were dropped).
  size_t First() const { return checkpoints_.Begin() * kFramesPerCheckpoint; }
  size_t Count() const { return closed_ + (open_ ? 1 : 0); }
  size_t Bytes() const { return bytes_; }
  // For First() <= index < Count().
  Frame At(size_t index) const;
  // The newest frame (Count() > 0), as At gives it, without reading the records.
  Frame Newest() const;
  // Index of the frame that holds the byte at `offset` (< Bytes()), or
  // First() for a byte before it.
  size_t FrameOf(size_t offset) const;
  // Memory the index holds, for the benchmarks.
  size_t MemoryBytes() const;

  // Frames from `first` on (from First() at the earliest), in order. A reader
  // that has read only closed frames (all but the newest) reads on as frames
  // are added; after DropBefore past it or Clear it must not be used.
  class Reader {
   public:
    Reader(const FrameIndex& index, size_t first);
    bool Next(Frame& frame);

   private:
    const FrameIndex& index_;
    size_t next_;
    size_t bit_ = 0;  // in the records
    GapPredictor predictor_;
    Frame last_;  // the frame read before next_ (valid when next_ > 0)
    int64_t lastEndUs_ = 0;
  };

 private:
  struct Checkpoint {
    size_t offset;
    size_t bit;       // where its frame's record starts
    int64_t startUs;  // monotonic, of the frame's first read
    int64_t wallMinusMonoUs;
  };
  struct OpenFrame {
    size_t offset = 0;
    int64_t startUs = 0;
    int64_t lastUs = 0;
    int64_t gapUs = 0;   // 0: none
    bool ended = false;  // takes no more reads
  };
  void CloseOpenFrame();

  std::chrono::microseconds gap_{1750};
  std::chrono::microseconds byteTime_{0};
  // Closed frames, each as its record (see frameindex.cpp), bit by bit.
  BitStream records_;
  GapPredictor predictor_;
  // [k] = frame k * kFramesPerCheckpoint
  AppendOnlyChunks<Checkpoint, 7> checkpoints_;
  size_t closed_ = 0;
  std::optional<OpenFrame> open_;
  size_t bytes_ = 0;
};
