#pragma once
// Follows the frames on a Modbus RTU line in order and says what each is: a
// request or the reply to one, and how it was timed. The link's own sends are
// requests; any other frame that answers the open request (same address and
// function, or its exception) is its reply, and the rest are requests from
// another master. One request is open at a time, as on a line with one
// master; a broadcast (address 0) expects no reply. Counts per device come
// with it. Notes take two bytes a frame and four a reply; texts are made on
// demand. The oldest notes can be let go (DropBefore); frames keep their
// numbers and the counts stay.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modbus/rtudecode.h"
#include "received/ownecho.h"

using RtuClock = std::chrono::steady_clock;

// A frame as it was on the line.
struct RtuFrame {
  std::string_view bytes;
  RtuClock::time_point start;  // its first byte began
  RtuClock::time_point end;    // its last byte was read
  // Quiet time since the frame before ended; none for the first.
  std::optional<std::chrono::microseconds> gapBefore;
  // The longest quiet time between two of its bytes.
  std::chrono::microseconds longestSilence{0};
  // Joined on arrival to the frame before it: when it started is unknown.
  bool joined = false;
};

// The line's timing rules for 8-bit characters of 11 bits: silence allowed
// inside a frame (1.5 characters, 750 us above 19200 baud) and between
// frames (3.5 characters, 1750 us above 19200 baud).
struct RtuTiming {
  std::chrono::microseconds insideFrame;
  std::chrono::microseconds betweenFrames;
  std::chrono::microseconds byte;  // ten bit times (8N1) on the wire
};
RtuTiming RtuTimingFor(int baud);

// What the monitor found out about one frame (bits of RtuNote::flags).
enum RtuFlag : uint16_t {
  kRtuRequest = 1 << 0,
  kRtuReply = 1 << 1,
  kRtuOwn = 1 << 2,  // the link's own send
  kRtuCrcBad = 1 << 3,
  kRtuException = 1 << 4,
  kRtuGapInside = 1 << 5,
  kRtuTooClose = 1 << 6,
  kRtuNoReply = 1 << 7,  // a request whose reply did not come in time
  kRtuLate = 1 << 8,     // a reply after its request's time-out
  kRtuBroadcast = 1 << 9,
  kRtuBadSize = 1 << 10,
  kRtuJoined = 1 << 11,  // frames joined on arrival (see rtujoined.h): see RtuNote::parts
};

// One of the frames that a frame joined on arrival is.
struct RtuPart {
  size_t size = 0;
  uint16_t flags = 0;
  std::optional<std::chrono::microseconds> response;
};

struct RtuNote {
  uint16_t flags = 0;
  // For a reply: from the end of its request to its start.
  std::optional<std::chrono::microseconds> response;
  // For frames joined on arrival, each of them in order; flags then holds
  // kRtuJoined and what the parts were flagged, but no role.
  std::vector<RtuPart> parts;

  RtuRole Role() const;
};

// "reply in 12.345 ms", "no reply", "gap inside frame", "too close", joined by " · ".
std::string RtuNoteText(const RtuNote& note);

// The frame's decoded line as its note reads it, the note's text after it;
// for frames joined on arrival, the line of each, joined by
// " ‖ joined on arrival, gap unknown: ".
std::string RtuLineOf(std::string_view frame, const RtuNote& note);

struct DeviceCounts {
  uint64_t requests = 0;
  uint64_t replies = 0;
  uint64_t exceptions = 0;
  uint64_t crcErrors = 0;
  uint64_t noReplies = 0;
  uint64_t timingFlags = 0;  // frames flagged gap inside frame or too close
  uint64_t timedReplies = 0;
  std::chrono::microseconds minResponse{0};
  std::chrono::microseconds maxResponse{0};
  std::chrono::microseconds totalResponse{0};
};

// The counts as tab-separated text: a header line, then a line per address.
std::string DeviceCountsText(const std::map<uint8_t, DeviceCounts>& devices);

class RtuMonitor {
 public:
  static constexpr std::chrono::milliseconds kDefaultReplyTimeout{1000};

  void SetBaudRate(int baud) { timing_ = RtuTimingFor(baud); }
  void SetReplyTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
  // Whether frames' times are the line's. Not where reads arrive as a server
  // batched them (a port across a network): then no frame is flagged gap
  // inside frame or too close, from the next frame taken on.
  void SetTimingExact(bool exact) { timingExact_ = exact; }
  // The link began writing `bytes` at `begin`; the write (or the wait for
  // the transmitter) ended at `end`. They are a request, or the reply to the
  // request of another that is open or timed out last (a window that answers
  // as the device). Their echo, when it comes, is taken as their frame: a
  // frame of their bytes that starts while they are on the line or within a
  // frame gap after (OwnEcho); an equal frame after that is another's.
  void TakeOwnSend(std::string_view bytes, RtuClock::time_point begin, RtuClock::time_point end);
  // As above, for bytes whose last byte left at `end`.
  void TakeOwnSend(std::string_view bytes, RtuClock::time_point end);
  // The next frame on the line, once it has ended. Frames joined on arrival
  // (SplitJoinedRtuFrames) are taken as the frames they are.
  void TakeFrame(const RtuFrame& frame);
  // The open request counts as no reply once `now` is past its time-out.
  void Advance(RtuClock::time_point now);
  // When Advance has something to do; none while no request is open.
  std::optional<RtuClock::time_point> NextDeadline() const;
  void Clear();
  // Lets go of the notes of the frames before `frame`, in whole groups of
  // kRanked frames; frames up to `frame` not taken yet count as taken, without
  // a note. The counts per device stay.
  void DropBefore(size_t frame);

  // Frames taken since the last Clear; the notes are held from First() on.
  size_t Frames() const { return first_ + flags_.size(); }
  size_t First() const { return first_; }
  // Memory the notes hold, for the benchmarks.
  size_t MemoryBytes() const;
  // An empty note for a frame not held.
  RtuNote NoteOf(size_t frame) const;
  // The notes of frames [begin, end), as NoteOf gives each, in one go.
  std::vector<RtuNote> NotesOf(size_t begin, size_t end) const;
  // The frame of the request that waits for its reply, whose note may still
  // change; none while no taken frame waits.
  std::optional<size_t> WaitingRequest() const { return open_ ? open_->frame : std::nullopt; }
  const std::map<uint8_t, DeviceCounts>& Devices() const { return devices_; }

 private:
  struct OpenRequest {
    uint8_t address;
    uint8_t function;
    RtuClock::time_point end;
    std::optional<size_t> frame;  // none until an own send's echo is seen
    bool own = false;             // the link's own send
  };
  struct ClosedRequest {
    uint8_t address;
    uint8_t function;
    RtuClock::time_point end;
    bool own = false;
  };
  // What `frame` is, counted; its response time when it is a reply.
  RtuNote Judge(const RtuFrame& frame);
  void TakeJoined(const RtuFrame& frame, const std::vector<size_t>& sizes);
  // Flags a request that got no reply, a part of a joined frame included.
  void FlagNoReply(size_t frame);
  // Whether an own send of `bytes` answers the request of another that is
  // open, or that timed out last (a late reply).
  bool OwnSendAnswers(std::string_view bytes, const RtuDecoded& decoded) const;
  // Takes the echo of an own request: it becomes the open request's frame.
  uint16_t TakeOwnRequestEcho(const RtuFrame& frame);
  // Whether `frame` can be the reply to `request`.
  bool Answers(const std::optional<OpenRequest>& request, std::string_view frame,
               const RtuDecoded& decoded) const;
  uint16_t TakeReply(const RtuFrame& frame, const RtuDecoded& decoded,
                     std::optional<std::chrono::microseconds>& response);
  uint16_t TakeRequest(const RtuFrame& frame, const RtuDecoded& decoded);
  // Pairs a reply that started at `start` (none: unknown) with its request
  // and counts it; late when its request had timed out. Gives the response time.
  std::optional<std::chrono::microseconds> Pair(const RtuDecoded& decoded,
                                                std::optional<RtuClock::time_point> start,
                                                bool& late);
  void SettleOwnReply();
  void Open(uint8_t address, uint8_t function, RtuClock::time_point end,
            std::optional<size_t> frame, bool own);
  void CloseWithoutReply();
  uint16_t TimingFlags(const RtuFrame& frame) const;
  void PushFlags(uint16_t flags);

  RtuTiming timing_ = RtuTimingFor(9600);
  std::chrono::milliseconds timeout_ = kDefaultReplyTimeout;
  bool timingExact_ = true;
  // The RtuFlags of frames first_, first_ + 1, ...
  std::deque<uint16_t> flags_;
  size_t first_ = 0;  // a multiple of kRanked
  // The response time of each reply frame held, in us, in order, from reply
  // firstResponse_ on; and the replies before every kRanked-th frame held, to
  // find a frame's entry.
  static constexpr size_t kRanked = 256;
  std::deque<uint32_t> responses_;
  uint64_t firstResponse_ = 0;
  std::deque<uint64_t> repliesBefore_;
  std::map<uint8_t, DeviceCounts> devices_;
  // The parts of the frames joined on arrival held, by frame; and those of
  // the one being taken.
  std::map<size_t, std::vector<RtuPart>> joined_;
  std::vector<RtuPart> joining_;
  std::optional<OpenRequest> open_;
  std::optional<ClosedRequest> timedOut_;  // the last request that got no reply in time
  OwnEcho ownEcho_;                        // of the last own send
  // The last own send, when it is a reply not counted yet (its echo is awaited).
  std::string ownReply_;
  RtuClock::time_point ownReplyDue_{};  // when it is counted without its echo
  RtuClock::time_point ownSendEnd_{};
  bool ownSendIsReply_ = false;
  // The last own request timed out before its echo came.
  bool ownRequestClosed_ = false;
};
