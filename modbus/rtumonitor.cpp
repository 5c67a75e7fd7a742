/*
 * Judges each frame against the one request that may be open and keeps the result as compact
 * notes. TakeFrame leads through Judge to TakeReply or TakeRequest, which pair with or replace
 * open_; a request closed unanswered moves to timedOut_, where a late reply can still find it. Own
 * sends come in ahead of their echo, so a request is counted at once and a reply waits in
 * ownReply_ for its echo or its due time. While a frame is judged its flags are not pushed yet, so
 * Frames() is its own number. Flags, response times and reply ranks are parallel queues that must
 * grow and shrink together.
 */
#include "modbus/rtumonitor.h"

#include <algorithm>
#include <cstdio>

#include "modbus/rtujoined.h"

using std::chrono::duration_cast;
using std::chrono::microseconds;

namespace {

// 19200 baud itself still gets computed limits.
constexpr int kFixedTimingAbove = 19200;
// How long after its latest start an own reply's echo may take to be given
// over, beyond twice the frame gap of quiet that ends it, before the
// reply is counted without it: the window takes its reads a repaint late.
constexpr auto kEchoWait = std::chrono::milliseconds(100);

microseconds ByteTimeOf(const RtuTiming& timing) {
  return timing.byte;
}

std::string Milliseconds(microseconds us) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", double(us.count()) / 1000.0);
  return text;
}

}  // namespace

// Divisions round up, so no limit is shorter than the exact time. At 9600 baud a byte takes 1042
// us, and the limits are 1719 us inside a frame and 4011 us between frames. Without a valid rate
// the byte time is 0 and the fixed limits hold.
RtuTiming RtuTimingFor(int baud) {
  const microseconds byte(baud > 0 ? (10'000'000 + baud - 1) / baud : 0);
  if (baud > kFixedTimingAbove || baud <= 0) return {microseconds(750), microseconds(1750), byte};
  // 11 bits a character: 1.5 characters are 16.5 bits, 3.5 are 38.5.
  const auto bits = [baud](int halfBits) {
    return microseconds((int64_t(halfBits) * 1'000'000 + 2 * baud - 1) / (2 * int64_t(baud)));
  };
  return {bits(33), bits(77), byte};
}

// Frames joined on arrival carry neither role bit and so read as Unknown.
RtuRole RtuNote::Role() const {
  if (flags & kRtuReply) return RtuRole::Reply;
  if (flags & kRtuRequest) return RtuRole::Request;
  return RtuRole::Unknown;
}

std::string RtuNoteText(const RtuNote& note) {
  std::vector<std::string> parts;
  if (note.flags & kRtuJoined) parts.push_back("joined on arrival");
  if (note.response)
    parts.push_back(std::string(note.flags & kRtuLate ? "late reply in " : "reply in ") +
                    Milliseconds(*note.response) + " ms");
  else if (note.flags & kRtuLate)
    parts.push_back("late reply");
  if (note.flags & kRtuNoReply) parts.push_back("no reply");
  if (note.flags & kRtuGapInside) parts.push_back("gap inside frame");
  if (note.flags & kRtuTooClose) parts.push_back("too close");
  std::string text;
  for (const auto& part : parts)
    text += (text.empty() ? "" : " \u00B7 ") + part;
  return text;
}

std::string RtuLineOf(std::string_view frame, const RtuNote& note) {
  // The parts' own notes have no parts, so the call back from RtuJoinedLine goes one level deep.
  if (!note.parts.empty()) return RtuJoinedLine(frame, note.parts);
  std::string line = DecodeRtuFrame(frame, note.Role()).text;
  const std::string noted = RtuNoteText(note);
  if (!noted.empty()) line += " \u00B7 " + noted;
  return line;
}

std::string DeviceCountsText(const std::map<uint8_t, DeviceCounts>& devices) {
  std::string text =
      "address\trequests\treplies\texceptions\tCRC errors\tno replies\ttiming flags\t"
      "min ms\tmean ms\tmax ms\n";
  for (const auto& [address, c] : devices) {
    text += std::to_string(address);
    // The order must match the header line.
    for (const uint64_t n :
         {c.requests, c.replies, c.exceptions, c.crcErrors, c.noReplies, c.timingFlags})
      text += "\t" + std::to_string(n);
    // The mean is taken over timed replies alone, as a reply with an unknown start has no time.
    // Without any, three empty columns keep the table's width.
    if (c.timedReplies)
      text += "\t" + Milliseconds(c.minResponse) + "\t" +
              Milliseconds(c.totalResponse / int64_t(c.timedReplies)) + "\t" +
              Milliseconds(c.maxResponse);
    else
      text += "\t\t\t";
    text += "\n";
  }
  return text;
}

void RtuMonitor::TakeOwnSend(std::string_view bytes, RtuClock::time_point end) {
  TakeOwnSend(bytes, end - ByteTimeOf(timing_) * int64_t(bytes.size()), end);
}

void RtuMonitor::TakeOwnSend(std::string_view bytes, RtuClock::time_point begin,
                             RtuClock::time_point end) {
  // Must come before ownSendEnd_ is overwritten: a reply still waiting for its echo is timed from
  // it.
  SettleOwnReply();
  ownEcho_.Clear();
  if (bytes.size() < kRtuMinimumFrame) return;
  const RtuDecoded decoded = DecodeRtuFrame(bytes, RtuRole::Unknown);
  if (decoded.badSize) return;
  ownSendEnd_ = end;
  // Decided while the request it may answer is still open; closing comes after.
  ownSendIsReply_ = OwnSendAnswers(bytes, decoded);
  ownEcho_.Sent(bytes, begin, end, ByteTimeOf(timing_), timing_.betweenFrames);
  if (ownSendIsReply_) {
    ownReply_ = std::string(bytes);  // counted with its echo, or when none comes
    ownReplyDue_ = ownEcho_.LatestStart() + 2 * timing_.betweenFrames + kEchoWait;
    return;
  }
  // The request before ends here, not the one sent now.
  CloseWithoutReply();
  // Closing the request before may have set this, but that one's echo is no longer awaited; left
  // set, it could flag the new send's echo as unanswered.
  ownRequestClosed_ = false;
  ++devices_[decoded.address].requests;
  Open(decoded.address, decoded.function, end, std::nullopt, true);
}

// An open request alone decides; the timed-out one counts only when none is open. Answers looks at
// address and function, so the time and frame can stay empty.
bool RtuMonitor::OwnSendAnswers(std::string_view bytes, const RtuDecoded& decoded) const {
  if (open_) return !open_->own && Answers(open_, bytes, decoded);
  return timedOut_ && !timedOut_->own &&
         Answers(OpenRequest{timedOut_->address, timedOut_->function, {}, {}}, bytes, decoded);
}

// An own reply whose echo did not come: counted as it left.
void RtuMonitor::SettleOwnReply() {
  if (ownReply_.empty()) return;
  const RtuDecoded decoded = DecodeRtuFrame(ownReply_, RtuRole::Reply);
  const auto lineTime = ByteTimeOf(timing_) * int64_t(ownReply_.size());
  bool late = false;
  // The start is reckoned back from the end of the send. No frame exists to carry a late flag, so
  // `late` is dropped.
  Pair(decoded, ownSendEnd_ - lineTime, late);
  ownReply_.clear();
  ownEcho_.Clear();
}

void RtuMonitor::TakeFrame(const RtuFrame& frame) {
  // Tried first, since as a single frame these bytes would only show a failed CRC.
  if (const std::vector<size_t> sizes = SplitJoinedRtuFrames(frame.bytes); !sizes.empty()) {
    TakeJoined(frame, sizes);
    return;
  }
  // Every frame flagged as a reply adds one entry to responses_, 0 when its time is unknown, or
  // the entries after it would belong to the wrong frames. Times are capped at what 32 bits hold,
  // about 71 minutes.
  const RtuNote note = Judge(frame);
  // A reply's response time is pushed before its flags.
  if (note.flags & kRtuReply)
    responses_.push_back(
        uint32_t(std::min<int64_t>(note.response.value_or(microseconds(0)).count(), UINT32_MAX)));
  PushFlags(note.flags);
}

RtuNote RtuMonitor::Judge(const RtuFrame& frame) {
  // Asked before anything else, as it decides whether the waiting own reply is counted with this
  // frame or without it.
  const bool ownEcho = ownEcho_.Take(frame.bytes, frame.start);
  const bool ownRequestEcho = ownEcho && !ownSendIsReply_;
  if (ownEcho && ownSendIsReply_)
    ownReply_.clear();  // counted with its frame below
  else
    SettleOwnReply();
  // An own request's echo is the request itself: its time-out runs from its end.
  if (!ownRequestEcho && open_ && frame.start - open_->end > timeout_) CloseWithoutReply();
  const RtuDecoded decoded = DecodeRtuFrame(frame.bytes, RtuRole::Unknown);
  // Leaves before any device is counted, since such bytes have no address to go by.
  if (decoded.badSize) return {kRtuBadSize, std::nullopt, {}};
  RtuNote note;
  uint16_t flags = TimingFlags(frame);
  DeviceCounts& device = devices_[decoded.address];
  // Counted under the address as received, even though that may be garbled itself.
  if (!decoded.crcOk) ++device.crcErrors, flags |= kRtuCrcBad;
  if (flags & (kRtuGapInside | kRtuTooClose)) ++device.timingFlags;
  if (ownRequestEcho) {
    flags |= TakeOwnRequestEcho(frame);
  } else if (ownEcho || Answers(open_, frame.bytes, decoded) ||
             (!open_ && timedOut_ &&
              Answers(OpenRequest{timedOut_->address, timedOut_->function, {}, {}}, frame.bytes,
                      decoded))) {
    flags |= TakeReply(frame, decoded, note.response) | (ownEcho ? kRtuOwn : 0);
  } else {
    flags |= TakeRequest(frame, decoded);
  }
  if (decoded.address == 0) flags |= kRtuBroadcast;
  note.flags = flags;
  return note;
}

uint16_t RtuMonitor::TakeOwnRequestEcho(const RtuFrame& frame) {
  // The request was counted when it was sent; its echo times it better.
  if (open_ && open_->own && !open_->frame) {
    open_->frame = Frames();
    open_->end = frame.end;
  } else if (ownRequestClosed_) {
    // The request was closed before it had a frame to flag, so its echo takes the flag now, once.
    ownRequestClosed_ = false;
    return kRtuRequest | kRtuOwn | kRtuNoReply;
  }
  return kRtuRequest | kRtuOwn;
}

bool RtuMonitor::Answers(const std::optional<OpenRequest>& request, std::string_view frame,
                         const RtuDecoded& decoded) const {
  if (!request || request->address != decoded.address || request->function != decoded.function)
    return false;
  // A whole frame says by its layout whether it can be a reply; a garbled one cannot.
  return !decoded.crcOk || DecodeRtuFrame(frame, RtuRole::Reply).fits;
}

uint16_t RtuMonitor::TakeReply(const RtuFrame& frame, const RtuDecoded& decoded,
                               std::optional<microseconds>& response) {
  bool late = false;
  // A joined part's start is unknown, so its reply is counted but not timed.
  response = Pair(decoded, frame.joined ? std::nullopt : std::optional(frame.start), late);
  return kRtuReply | (decoded.exception ? kRtuException : 0) | (late ? kRtuLate : 0);
}

std::optional<microseconds> RtuMonitor::Pair(const RtuDecoded& decoded,
                                             std::optional<RtuClock::time_point> start,
                                             bool& late) {
  late = !open_;
  if (!open_ && !timedOut_) return std::nullopt;
  const RtuClock::time_point requestEnd = open_ ? open_->end : timedOut_->end;
  std::optional<microseconds> response;
  // Reckoned times can overlap slightly: a start 200 us before the request's end gives 0, not a
  // negative time.
  if (start) response = std::max(microseconds(0), duration_cast<microseconds>(*start - requestEnd));
  // A request is answered once; after this an equal frame finds nothing to pair with.
  timedOut_.reset();
  // A late reply gets its time but stays out of the counts, where its request already stands as
  // unanswered.
  if (late) return response;
  DeviceCounts& device = devices_[decoded.address];
  ++device.replies;
  if (decoded.exception) ++device.exceptions;
  open_.reset();
  if (!response) return response;
  // The minimum starts at 0, so the first timed reply has to set it outright.
  if (device.timedReplies == 0 || *response < device.minResponse) device.minResponse = *response;
  device.maxResponse = std::max(device.maxResponse, *response);
  device.totalResponse += *response;
  ++device.timedReplies;
  return response;
}

uint16_t RtuMonitor::TakeRequest(const RtuFrame& frame, const RtuDecoded& decoded) {
  ++devices_[decoded.address].requests;
  Open(decoded.address, decoded.function, frame.end, Frames(), false);
  return kRtuRequest;
}

void RtuMonitor::Open(uint8_t address, uint8_t function, RtuClock::time_point end,
                      std::optional<size_t> frame, bool own) {
  // Comes before the broadcast check: a broadcast also ends the wait for the request before it.
  CloseWithoutReply();
  if (address == 0) return;  // a broadcast expects no reply
  open_ = OpenRequest{address, function, end, frame, own};
}

// Serves both a time-out and a new request that comes before any reply. The flag goes onto a note
// already pushed, which is why a waiting request's note can still change.
void RtuMonitor::CloseWithoutReply() {
  if (!open_) return;
  ++devices_[open_->address].noReplies;
  if (open_->frame) FlagNoReply(*open_->frame);
  // An own request whose echo is still to come: the echo is flagged.
  if (open_->own && !open_->frame) ownRequestClosed_ = true;
  timedOut_ = ClosedRequest{open_->address, open_->function, open_->end, open_->own};
  open_.reset();
}

uint16_t RtuMonitor::TimingFlags(const RtuFrame& frame) const {
  uint16_t flags = 0;
  if (!timingExact_) return flags;
  // Exactly the limit passes: at 9600 baud 1719 us of silence is allowed and 1720 is flagged, and
  // a gap of 4011 us is enough while 4010 is too close.
  if (frame.longestSilence > timing_.insideFrame) flags |= kRtuGapInside;
  if (frame.gapBefore && *frame.gapBefore < timing_.betweenFrames) flags |= kRtuTooClose;
  return flags;
}

void RtuMonitor::Advance(RtuClock::time_point now) {
  // Settled before the time-out is checked, so that the request it answers is not closed as
  // unanswered in the same call.
  if (!ownReply_.empty() && now > ownReplyDue_) SettleOwnReply();
  if (open_ && now - open_->end > timeout_) CloseWithoutReply();
}

std::optional<RtuClock::time_point> RtuMonitor::NextDeadline() const {
  // Advance tests for strictly later, so the deadline lies one microsecond past the limit.
  if (!ownReply_.empty()) return ownReplyDue_ + microseconds(1);
  if (!open_) return std::nullopt;
  return open_->end + timeout_ + microseconds(1);
}

// The baud rate's timing, the time-out and the exactness setting stay. An own reply still waiting
// is dropped uncounted.
void RtuMonitor::Clear() {
  flags_.clear();
  responses_.clear();
  repliesBefore_.clear();
  first_ = 0;
  firstResponse_ = 0;
  devices_.clear();
  joined_.clear();
  joining_.clear();
  open_.reset();
  timedOut_.reset();
  ownEcho_.Clear();
  ownReply_.clear();
  ownSendIsReply_ = false;
  ownRequestClosed_ = false;
}

void RtuMonitor::DropBefore(size_t frame) {
  // Rounds down to a group start, which keeps first_ a multiple of kRanked: for frame 600 the
  // notes go up to 512, and 512 to 599 stay.
  const size_t keepFrom = frame / kRanked * kRanked;
  if (keepFrom > Frames()) {
    // Response numbers go on counting over everything dropped, so ranks recorded later still fit.
    firstResponse_ += responses_.size();
    flags_.clear();
    responses_.clear();
    repliesBefore_.clear();
    joined_.clear();
    first_ = keepFrom;
  } else if (keepFrom > first_) {
    const size_t groups = (keepFrom - first_) / kRanked;
    // When keepFrom equals Frames() its group has not begun and has no rank yet; the total of
    // replies so far stands in.
    const uint64_t replies =
        keepFrom < Frames() ? repliesBefore_[groups] : firstResponse_ + responses_.size();
    responses_.erase(responses_.begin(), responses_.begin() + ptrdiff_t(replies - firstResponse_));
    firstResponse_ = replies;
    flags_.erase(flags_.begin(), flags_.begin() + ptrdiff_t(keepFrom - first_));
    repliesBefore_.erase(repliesBefore_.begin(), repliesBefore_.begin() + ptrdiff_t(groups));
    joined_.erase(joined_.begin(), joined_.lower_bound(keepFrom));
    first_ = keepFrom;
  }
  // With 100 frames taken and `frame` 600, first_ becomes 512 and 88 empty notes bring Frames() to
  // 600.
  while (Frames() < frame)
    PushFlags(0);
}

RtuNote RtuMonitor::NoteOf(size_t frame) const {
  RtuNote note;
  if (frame < first_ || frame >= Frames()) return note;
  note.flags = flags_[frame - first_];
  // Role bits of the parts are left out, so a joined frame never reaches the response lookup
  // below; its times are in its parts.
  if (note.flags & kRtuJoined) {
    note.parts = joined_.at(frame);
    for (const RtuPart& part : note.parts)
      note.flags |= part.flags & ~(kRtuRequest | kRtuReply);
  }
  if (!(note.flags & kRtuReply)) return note;
  // Finds the reply's place from its group's rank plus the replies before it in the group, at most
  // 255 steps. For frame 600 with first_ 256, repliesBefore_[1] covers frames before 512; if that
  // is 240 and 40 replies follow before 600, the entry is number 280, less firstResponse_.
  const size_t group = frame / kRanked * kRanked;
  uint64_t reply = repliesBefore_[(group - first_) / kRanked];
  for (size_t i = group; i < frame; ++i)
    if (flags_[i - first_] & kRtuReply) ++reply;
  note.response = microseconds(responses_[reply - firstResponse_]);
  return note;
}

std::vector<RtuNote> RtuMonitor::NotesOf(size_t begin, size_t end) const {
  std::vector<RtuNote> notes(end > begin ? end - begin : 0);
  // Frames outside the held range keep empty notes, so notes[0] still stands for `begin`.
  const size_t from = std::max(begin, first_), to = std::min(end, Frames());
  if (from >= to) return notes;
  const size_t group = from / kRanked * kRanked;
  // The rank is looked up once; the loop then steps through the response times along with the
  // flags.
  uint64_t reply = repliesBefore_[(group - first_) / kRanked];
  for (size_t i = group; i < from; ++i)
    if (flags_[i - first_] & kRtuReply) ++reply;
  for (size_t i = from; i < to; ++i) {
    RtuNote& note = notes[i - begin];
    note.flags = flags_[i - first_];
    if (note.flags & kRtuReply) note.response = microseconds(responses_[reply++ - firstResponse_]);
  }
  return notes;
}

// Each 256th frame records how many replies came before it. When that frame is a reply itself, its
// time is already in responses_, hence the 1 taken off.
void RtuMonitor::PushFlags(uint16_t flags) {
  // A reply's response time is pushed before its flags.
  if (Frames() % kRanked == 0)
    repliesBefore_.push_back(firstResponse_ + responses_.size() - ((flags & kRtuReply) ? 1 : 0));
  flags_.push_back(flags);
}

// Covers the three queues only, not the device counts or joined parts. With 8-byte pointers, 1000
// flags make 2000 + 1024 + 40 = 3064 bytes.
size_t RtuMonitor::MemoryBytes() const {
  // A deque keeps 512-byte blocks, part-filled at either end, and a pointer to each.
  constexpr size_t kBlock = 512;
  size_t bytes = 0;
  for (const size_t held : {flags_.size() * sizeof(uint16_t), responses_.size() * sizeof(uint32_t),
                            repliesBefore_.size() * sizeof(uint64_t)})
    bytes += held + 2 * kBlock + (held / kBlock + 2) * sizeof(void*);
  return bytes;
}
