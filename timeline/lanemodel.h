#pragma once
// One lane of the timeline: a link's received frames and its sends' steps on
// the monotonic clock, read from the window's byte store, its decoder's notes
// and the link's send log; nothing of them is copied. For fast drawing at any
// zoom it keeps the start and end of every kFramesPerBlock frames; for the
// histograms, the response times counted so far.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "com485/sendsteps.h"
#include "received/receivedbytes.h"
#include "timeline/responsehistogram.h"

class RtuMonitor;

// Nanoseconds on the steady clock.
using TimeNs = std::int64_t;
TimeNs ToNs(std::chrono::steady_clock::time_point time);
std::chrono::steady_clock::time_point FromNs(TimeNs time);

struct LaneSource {
  std::string name;  // its window's, which keys its settings
  const ReceivedBytes* bytes = nullptr;
  const SendLog* sends = nullptr;  // none: a lane without sends
  // The decoder's notes while it decodes; none otherwise.
  std::function<const RtuMonitor*()> monitor;
  // When the oldest read the window has not yet taken into the store was
  // made; none when it took all (a send's reply is judged only up to there).
  std::function<std::optional<std::chrono::steady_clock::time_point>()> oldestWaitingRead;
  // Whether the window answers as a device: its sends are replies, and the
  // next frame after one is no response to it (none: it does not).
  std::function<bool()> answersAsDevice;
  // The lane's title as shown ("Port 3"); the name when none.
  std::function<std::string()> title;
  // Selects frame `frame`, bytes [offset, offset + size), in the window's views.
  std::function<void(std::size_t frame, std::size_t offset, std::size_t size)> select;

  std::string Title() const { return title ? title() : name; }
};

enum class MarkKind : std::uint8_t {
  Received,
  OwnSend,
  OwnEcho,
  Request,
  Reply,
  Exception,
  BadCrc,
  Many,  // frames of different kinds within a pixel
};

// What is drawn for one frame or send, or for several that fall within a pixel.
struct LaneMark {
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  TimeNs begin = 0, end = 0;
  MarkKind kind = MarkKind::Received;
  std::size_t index = kNone;  // the frame's or send's, when the mark is one
  std::size_t count = 1;
};

class LaneModel {
 public:
  static constexpr std::size_t kFramesPerBlock = 64;
  // A block narrower than this many pixels is drawn as one mark unread.
  static constexpr double kBlockDetailPixels = 3;

  explicit LaneModel(LaneSource source);
  const LaneSource& Source() const { return source_; }
  const ReceivedBytes& Bytes() const { return *source_.bytes; }

  // Follows the store and the log: new frames summarised, dropped ones let
  // go, a Clear starts anew; replies of new sends found and counted.
  void Update();

  // Frames held, [FirstFrame(), FrameCount()).
  std::size_t FirstFrame() const { return Bytes().Frames().First(); }
  std::size_t FrameCount() const { return Bytes().Frames().Count(); }
  Frame FrameAt(std::size_t index) const { return Bytes().Frames().At(index); }
  static TimeNs StartOf(const Frame& frame);
  static TimeNs EndOf(const Frame& frame);
  MarkKind KindOf(std::size_t index, const Frame& frame) const;
  // The decoded line, or the first bytes in hex.
  std::string LabelOf(std::size_t index, const Frame& frame) const;
  // Time, gap, size, bytes and decode, a line each.
  std::string DescribeFrame(std::size_t index) const;
  // Calls each(index, frame) for the frames from the first that ends at or
  // after `from` on, in order, while it gives true.
  void ForEachFrameFrom(TimeNs from,
                        const std::function<bool(std::size_t, const Frame&)>& each) const;
  // The frame at `time`, or the nearest within `tolerance`.
  std::optional<std::size_t> FrameNear(TimeNs time, TimeNs tolerance) const;
  // The frame that holds the byte at offset.
  std::optional<std::size_t> FrameOfByte(std::size_t offset) const;

  // Sends held, [FirstSend(), SendCount()).
  std::size_t FirstSend() const { return source_.sends ? source_.sends->First() : 0; }
  std::size_t SendCount() const { return source_.sends ? source_.sends->Count() : 0; }
  SendSteps SendAt(std::size_t index) const { return source_.sends->At(index); }
  // The send whose line time [write started, line end] holds `time`, or the
  // nearest within `tolerance`.
  std::optional<std::size_t> SendNear(TimeNs time, TimeNs tolerance) const;
  // The first frame after a send that is not its echo and starts before
  // the next send: its reply. Bytes are the echo when the echo check read
  // them, or when they start while the send's bytes are on the line or
  // within 1.5 byte times after.
  struct Reply {
    std::size_t frame;
    TimeNs start;
  };
  std::optional<Reply> ReplyTo(std::size_t send) const;
  // From the send's line end to its reply's start.
  std::optional<std::chrono::nanoseconds> ResponseTo(std::size_t send) const;

  // What to draw in [from, to) at nsPerPixel: a mark per frame (or send),
  // merged where less than a pixel apart; blocks narrower than
  // kBlockDetailPixels as one mark without reading their frames.
  std::vector<LaneMark> FrameMarks(TimeNs from, TimeNs to, double nsPerPixel) const;
  std::vector<LaneMark> SendMarks(TimeNs from, TimeNs to, double nsPerPixel) const;

  // The first and last moment held; none while the lane is empty.
  std::optional<std::pair<TimeNs, TimeNs>> Span() const;

  // Response times since the last clear: of the link's own sends (not while
  // the window answers as a device), and of each Modbus device (from the
  // decoder's replies).
  const ResponseHistogram& OwnSends() const { return ownSends_; }
  const std::map<std::uint8_t, ResponseHistogram>& Devices() const { return devices_; }
  // Counts from now on only.
  void ClearHistograms();

  // Memory of the block summaries and the histograms.
  std::size_t MemoryBytes() const;

 private:
  struct Block {
    TimeNs start;  // of its first frame
    TimeNs end;    // of its last frame
  };
  const RtuMonitor* Monitor() const;
  std::size_t FirstUnblocked() const { return (firstBlock_ + blocks_.size()) * kFramesPerBlock; }
  void FollowFrames();
  void CountResponses();
  void CountOwnSends();
  void CountDeviceReplies();
  // Whether the frame at index can be the send's reply: not its echo.
  bool IsReplyTo(const SendSteps& send, std::size_t index, const Frame& frame) const;
  void Restart();
  static void Emit(std::vector<LaneMark>& marks, const LaneMark& mark, double nsPerPixel);

  LaneSource source_;
  std::deque<Block> blocks_;  // frames [firstBlock_ * kFramesPerBlock, FirstUnblocked())
  std::size_t firstBlock_ = 0;
  std::size_t clearsSeen_ = 0;
  std::size_t sendClearsSeen_ = 0;
  ResponseHistogram ownSends_;
  std::map<std::uint8_t, ResponseHistogram> devices_;
  std::size_t sendsCounted_ = 0;   // sends before it were judged
  std::size_t framesCounted_ = 0;  // decoder notes before it were read
};
