/*
 * Turns one lane's received frames and logged sends into marks to draw, descriptions and
 * response-time histograms. Update moves the state on: it first reacts to cleared bytes or sends,
 * then folds closed frames into blocks, then counts replies. The blocks keep just the start and
 * end time of a fixed number of frames, so that searches by time and zoomed-out drawing need not
 * read every frame. Two counters hold the next send and the next frame to be judged, which lets
 * each Update go on where the last one stopped. The queries change nothing and read the store, the
 * send log and the blocks as they stand.
 */
#include "timeline/lanemodel.h"

#include <algorithm>
#include <cmath>

#include "hextext/hextext.h"
#include "modbus/rtumonitor.h"
#include "received/framestamp.h"

namespace {

using std::chrono::nanoseconds;

// The first bytes a label shows.
constexpr std::size_t kLabelBytes = 8;

// The time of ten bits on the line: at 9600 baud 1,041,666 ns. An unknown baud rate gives 0, which
// leaves no margin where this is used, instead of a division by zero.
TimeNs ByteTimeNs(int baud) {
  return baud > 0 ? TimeNs(10'000'000'000LL / baud) : 0;
}

}  // namespace

TimeNs ToNs(std::chrono::steady_clock::time_point time) {
  return std::chrono::duration_cast<nanoseconds>(time.time_since_epoch()).count();
}

// The cast is needed because the clock's own tick may be coarser than a nanosecond, and then it
// does not convert implicitly.
std::chrono::steady_clock::time_point FromNs(TimeNs time) {
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(nanoseconds(time)));
}

LaneModel::LaneModel(LaneSource source) : source_(std::move(source)) {
  // The clear counts are taken over as they stand, so the first Update does not mistake earlier
  // clears for new ones.
  clearsSeen_ = Bytes().Clears();
  if (source_.sends) sendClearsSeen_ = source_.sends->Clears();
}

TimeNs LaneModel::StartOf(const Frame& frame) {
  return ToNs(frame.monotonic);
}

TimeNs LaneModel::EndOf(const Frame& frame) {
  return ToNs(frame.monotonic + frame.duration);
}

// Asked for at every use and not kept, so the lane follows when a monitor appears, changes or
// goes. Callers must expect null.
const RtuMonitor* LaneModel::Monitor() const {
  return source_.monitor ? source_.monitor() : nullptr;
}

// A note can carry several flags, so the order of the tests decides: a reply with a bad CRC is
// shown as BadCrc, and an exception comes before a plain reply. Own echoes known from the bytes
// come first of all and need no monitor; a frame the monitor holds no note for is simply Received.
MarkKind LaneModel::KindOf(std::size_t index, const Frame& frame) const {
  if (Bytes().AnyOwnEcho(frame.offset, frame.offset + frame.size)) return MarkKind::OwnEcho;
  const RtuMonitor* monitor = Monitor();
  if (!monitor || index < monitor->First() || index >= monitor->Frames()) return MarkKind::Received;
  const RtuNote note = monitor->NoteOf(index);
  if (note.flags & (kRtuCrcBad | kRtuBadSize)) return MarkKind::BadCrc;
  if (note.flags & kRtuException) return MarkKind::Exception;
  if ((note.flags & kRtuOwn) && (note.flags & kRtuRequest)) return MarkKind::OwnEcho;
  if (note.flags & kRtuReply) return MarkKind::Reply;
  if (note.flags & kRtuRequest) return MarkKind::Request;
  return MarkKind::Received;
}

std::string LaneModel::LabelOf(std::size_t index, const Frame& frame) const {
  const RtuMonitor* monitor = Monitor();
  if (monitor && index >= monitor->First() && index < monitor->Frames())
    return RtuLineOf(Bytes().Copy(frame.offset, frame.size), monitor->NoteOf(index));
  std::string hex = HexDump(Bytes().Copy(frame.offset, std::min(frame.size, kLabelBytes)));
  // Drops the dump's last character so that the ellipsis follows a single space. The test matters,
  // as pop_back on an empty string is undefined.
  if (!hex.empty()) hex.pop_back();
  return frame.size > kLabelBytes ? hex + " …" : hex;
}

// Frames are numbered from 1 for the reader but from 0 in the index. The dump stops at 32 bytes,
// while the decoded line is made from the whole frame.
std::string LaneModel::DescribeFrame(std::size_t index) const {
  const Frame frame = FrameAt(index);
  std::string text = source_.Title() + ", frame " + std::to_string(index + 1) + "\n";
  text += "at " + FrameTimeText(frame) + ", lasting " + DurationText(frame.duration) + "\n";
  if (frame.gap) text += "gap before " + DurationText(*frame.gap) + "\n";
  text += std::to_string(frame.size) + (frame.size == 1 ? " byte: " : " bytes: ");
  std::string hex = HexDump(Bytes().Copy(frame.offset, std::min<std::size_t>(frame.size, 32)));
  if (!hex.empty()) hex.pop_back();
  text += hex + (frame.size > 32 ? " …" : "");
  const RtuMonitor* monitor = Monitor();
  if (monitor && index >= monitor->First() && index < monitor->Frames())
    text += "\n" + RtuLineOf(Bytes().Copy(frame.offset, frame.size), monitor->NoteOf(index));
  return text;
}

// The order matters: clears are handled before anything is counted, or old counters would be
// applied to new bytes. The blocks are brought up to date before the responses, since the search
// for a send's reply starts from them.
void LaneModel::Update() {
  if (Bytes().Clears() != clearsSeen_) {
    clearsSeen_ = Bytes().Clears();
    Restart();
  }
  if (source_.sends && source_.sends->Clears() != sendClearsSeen_) {
    sendClearsSeen_ = source_.sends->Clears();
    ownSends_.Clear();
    sendsCounted_ = FirstSend();
  }
  FollowFrames();
  CountResponses();
}

// Clearing the bytes does not clear the send log, so counting goes back to the oldest send still
// held there.
void LaneModel::Restart() {
  blocks_.clear();
  firstBlock_ = 0;
  framesCounted_ = 0;
  ownSends_.Clear();
  devices_.clear();
  sendsCounted_ = FirstSend();
}

void LaneModel::FollowFrames() {
  const FrameIndex& frames = Bytes().Frames();
  // Block n stands for frames n * kFramesPerBlock onwards, whatever has been dropped. A block
  // stays while any of its frames is held, so its first frames may be gone already; those who read
  // from a block start no earlier than FirstFrame().
  const std::size_t firstHeld = frames.First() / kFramesPerBlock;
  while (!blocks_.empty() && firstBlock_ < firstHeld) {
    blocks_.pop_front();
    ++firstBlock_;
  }
  if (blocks_.empty()) firstBlock_ = std::max(firstBlock_, firstHeld);
  // All but the newest frame are closed.
  const std::size_t closed = frames.Count() ? frames.Count() - 1 : 0;
  std::size_t next = FirstUnblocked();
  // Only full blocks are made. Starting from nothing, the first one needs kFramesPerBlock frames
  // and one more after them, because the newest frame can still grow and a block's end is never
  // corrected later.
  if (next + kFramesPerBlock > closed) return;
  FrameIndex::Reader reader(frames, next);
  Frame frame;
  for (; next + kFramesPerBlock <= closed; next += kFramesPerBlock) {
    Block block{};
    for (std::size_t i = 0; i < kFramesPerBlock && reader.Next(frame); ++i) {
      if (i == 0) block.start = StartOf(frame);
      block.end = EndOf(frame);
    }
    blocks_.push_back(block);
  }
}

// Hands over, in order, the frames that end at or after `from`, until the callback returns false.
// The blocks only narrow down where to begin; frames of the first block that ended too early are
// passed over one by one.
void LaneModel::ForEachFrameFrom(TimeNs from,
                                 const std::function<bool(std::size_t, const Frame&)>& each) const {
  // Blocks end in order: the first that ends at or after `from`.
  const auto block = std::lower_bound(blocks_.begin(), blocks_.end(), from,
                                      [](const Block& b, TimeNs t) { return b.end < t; });
  std::size_t index = block == blocks_.end()
                          ? FirstUnblocked()
                          : (firstBlock_ + std::size_t(block - blocks_.begin())) * kFramesPerBlock;
  index = std::max(index, FirstFrame());
  FrameIndex::Reader reader(Bytes().Frames(), index);
  for (Frame frame; reader.Next(frame); ++index) {
    if (EndOf(frame) < from) continue;
    if (!each(index, frame)) return;
  }
}

std::optional<std::size_t> LaneModel::FrameNear(TimeNs time, TimeNs tolerance) const {
  std::optional<std::size_t> nearest;
  // One more than the tolerance, so that a frame at exactly that distance still counts: with a
  // tolerance of 5, a time of 205 finds a frame from 100 to 200. Inside a frame the distance is 0,
  // and of equally near frames the earlier wins.
  TimeNs best = tolerance + 1;
  ForEachFrameFrom(time - tolerance, [&](std::size_t index, const Frame& frame) {
    const TimeNs start = StartOf(frame), end = EndOf(frame);
    if (start > time + tolerance) return false;
    const TimeNs distance = time < start ? start - time : time > end ? time - end : 0;
    if (distance < best) best = distance, nearest = index;
    return true;
  });
  return nearest;
}

std::optional<std::size_t> LaneModel::FrameOfByte(std::size_t offset) const {
  // Offsets count from the first byte ever received since the last clear, so those below Begin()
  // belong to bytes already dropped.
  if (offset < Bytes().Begin() || offset >= Bytes().Size()) return std::nullopt;
  return Bytes().Frames().FrameOf(offset);
}

std::optional<std::size_t> LaneModel::SendNear(TimeNs time, TimeNs tolerance) const {
  if (!source_.sends || SendCount() == FirstSend()) return std::nullopt;
  // Sends begin in order; the one around `time` began at or before it.
  std::size_t index = source_.sends->FirstFrom(FromNs(time + tolerance));
  std::optional<std::size_t> nearest;
  TimeNs best = tolerance + 1;
  // Two sends are enough to look at: the last to begin within the tolerance after `time`, and the
  // one before it, which may be nearer or still on the line.
  for (int back = 0; back < 2 && index > FirstSend(); ++back) {
    --index;
    const SendSteps send = SendAt(index);
    const TimeNs start = ToNs(send.At(SendStep::WriteStarted).value_or(send.begin));
    const TimeNs end = std::max(start, ToNs(send.LineEnd()));
    const TimeNs distance = time < start ? start - time : time > end ? time - end : 0;
    if (distance < best) best = distance, nearest = index;
  }
  return nearest;
}

// The first fitting frame before the next send began is the reply. For the newest send there is no
// such end, so its reply may still come at any later time.
std::optional<LaneModel::Reply> LaneModel::ReplyTo(std::size_t index) const {
  const SendSteps send = SendAt(index);
  const TimeNs until =
      index + 1 < SendCount() ? ToNs(SendAt(index + 1).begin) : std::numeric_limits<TimeNs>::max();
  std::optional<Reply> reply;
  ForEachFrameFrom(ToNs(send.At(SendStep::WriteStarted).value_or(send.begin)),
                   [&](std::size_t frameIndex, const Frame& frame) {
                     if (StartOf(frame) >= until) return false;
                     if (!IsReplyTo(send, frameIndex, frame)) return true;
                     reply = Reply{frameIndex, StartOf(frame)};
                     return false;
                   });
  return reply;
}

std::optional<nanoseconds> LaneModel::ResponseTo(std::size_t send) const {
  const auto reply = ReplyTo(send);
  if (!reply) return std::nullopt;
  // Measured from when the send's last byte left the line to the start of the reply. IsReplyTo
  // accepts only frames that start after that moment, so the result is positive.
  return nanoseconds(reply->start - ToNs(SendAt(send).LineEnd()));
}

void LaneModel::CountResponses() {
  CountOwnSends();
  CountDeviceReplies();
}

// A send is judged once its reply came, or once the next send began and the
// store holds every read made before it. Sends and frames both come in time
// order: one pass over the frames from the first send not yet judged.
void LaneModel::CountOwnSends() {
  // Sends that fell out of the log before they were judged are passed over.
  sendsCounted_ = std::max(sendsCounted_, FirstSend());
  // While the lane answers as a device its sends count as judged without a sample, so they are not
  // taken up later when that ends.
  if (source_.answersAsDevice && source_.answersAsDevice()) {
    sendsCounted_ = SendCount();
    return;
  }
  if (sendsCounted_ >= SendCount()) return;
  const auto waiting = source_.oldestWaitingRead ? source_.oldestWaitingRead() : std::nullopt;
  SendSteps send = SendAt(sendsCounted_);
  TimeNs until = 0;
  // Loads the send being judged and the time its wait ends: the start of the next send, or no end
  // at all for the newest.
  auto take = [&] {
    send = SendAt(sendsCounted_);
    until = sendsCounted_ + 1 < SendCount() ? ToNs(SendAt(sendsCounted_ + 1).begin)
                                            : std::numeric_limits<TimeNs>::max();
  };
  take();
  // If the frames run out first, sendsCounted_ stays at the open send and the next Update takes it
  // up again.
  ForEachFrameFrom(ToNs(send.At(SendStep::WriteStarted).value_or(send.begin)),
                   [&](std::size_t index, const Frame& frame) {
                     const TimeNs start = StartOf(frame);
                     // One frame can settle several sends. With sends at 0, 100 and 200 and a
                     // frame at 250, the first two are passed without a reply and the frame is
                     // then tried on the third.
                     for (;;) {
                       if (start >= until) {
                         // No reply before the next send began.
                         if (waiting && *waiting < SendAt(sendsCounted_ + 1).begin) return false;
                         // A finite `until` means there is a next send, so take() stays within the
                         // log.
                         ++sendsCounted_;
                         take();
                         continue;
                       }
                       if (!IsReplyTo(send, index, frame)) return true;
                       ownSends_.Add(std::chrono::nanoseconds(start - ToNs(send.LineEnd())));
                       // Tested before take(), which would otherwise ask for a send past the last.
                       if (++sendsCounted_ >= SendCount()) return false;
                       take();
                     }
                   });
}

// The receiver may hear the send itself, so a frame must start more than one and a half byte times
// after the line's end: at 9600 baud about 1.56 ms. Frames known to be echoes are refused however
// late they start.
bool LaneModel::IsReplyTo(const SendSteps& send, std::size_t index, const Frame& frame) const {
  const TimeNs start = StartOf(frame);
  const TimeNs started = ToNs(send.At(SendStep::WriteStarted).value_or(send.begin));
  const TimeNs echoUntil = ToNs(send.LineEnd()) + ByteTimeNs(send.baud) * 3 / 2;
  return start >= started && start > echoUntil && KindOf(index, frame) != MarkKind::OwnEcho;
}

void LaneModel::CountDeviceReplies() {
  const RtuMonitor* monitor = Monitor();
  if (!monitor) return;
  if (monitor->Frames() < framesCounted_) framesCounted_ = 0;  // decoding began anew
  // Frames dropped by the monitor or by the store can no longer be read or judged, so counting
  // skips to the first that both still hold.
  framesCounted_ = std::max({framesCounted_, monitor->First(), FirstFrame()});
  const std::size_t end = std::min(monitor->Frames(), FrameCount());
  if (framesCounted_ >= end) return;
  FrameIndex::Reader reader(Bytes().Frames(), framesCounted_);
  for (Frame frame; framesCounted_ < end && reader.Next(frame); ++framesCounted_) {
    const RtuNote note = monitor->NoteOf(framesCounted_);
    // The first byte of an RTU frame is the device's address and picks the histogram. The size is
    // tested before that byte is read.
    if ((note.flags & kRtuReply) && note.response && frame.size > 0)
      devices_[std::uint8_t(Bytes().At(frame.offset))].Add(*note.response);
  }
}

// Unlike Restart, this moves both counters to the end, so nothing received or sent so far is
// counted again. A send still waiting for its reply is left out too.
void LaneModel::ClearHistograms() {
  ownSends_.Clear();
  devices_.clear();
  sendsCounted_ = SendCount();
  const RtuMonitor* monitor = Monitor();
  framesCounted_ = monitor ? monitor->Frames() : FrameCount();
}

// Marks must come in order of time, as only the last one is looked at. At 1000 ns a pixel, a mark
// beginning 600 ns after the last ended is merged into it, one beginning 1000 ns after is not. A
// merged mark stands for no single frame or send and so loses its index.
void LaneModel::Emit(std::vector<LaneMark>& marks, const LaneMark& mark, double nsPerPixel) {
  if (!marks.empty() && double(mark.begin - marks.back().end) < nsPerPixel) {
    LaneMark& last = marks.back();
    last.end = std::max(last.end, mark.end);
    last.count += mark.count;
    last.index = LaneMark::kNone;
    if (last.kind != mark.kind) last.kind = MarkKind::Many;
    return;
  }
  marks.push_back(mark);
}

std::vector<LaneMark> LaneModel::FrameMarks(TimeNs from, TimeNs to, double nsPerPixel) const {
  std::vector<LaneMark> marks;
  // A block narrower than this on screen becomes a single mark without reading its frames, which
  // keeps drawing a long history cheap.
  const double detail = kBlockDetailPixels * nsPerPixel;
  auto block = std::lower_bound(blocks_.begin(), blocks_.end(), from,
                                [](const Block& b, TimeNs t) { return b.end < t; });
  std::optional<FrameIndex::Reader> reader;
  std::size_t readerNext = 0;
  auto readFrames = [&](std::size_t first, std::size_t end) {
    // Neighbouring blocks go on with the same reader; a new one is set up only after a block was
    // skipped.
    if (!reader || readerNext != first) reader.emplace(Bytes().Frames(), first);
    Frame frame;
    for (readerNext = first; readerNext < end && reader->Next(frame); ++readerNext) {
      const TimeNs start = StartOf(frame), stop = EndOf(frame);
      if (stop < from || start >= to) continue;
      Emit(marks, {start, stop, KindOf(readerNext, frame), readerNext, 1}, nsPerPixel);
    }
  };
  for (; block != blocks_.end() && block->start < to; ++block) {
    const std::size_t first =
        (firstBlock_ + std::size_t(block - blocks_.begin())) * kFramesPerBlock;
    if (double(block->end - block->start) < detail)
      Emit(marks, {block->start, block->end, MarkKind::Many, LaneMark::kNone, kFramesPerBlock},
           nsPerPixel);
    else
      readFrames(std::max(first, FirstFrame()), first + kFramesPerBlock);
  }
  // If the loop stopped at a block beginning at or after `to`, the newer frames outside the blocks
  // lie later still and need no reading.
  if (block == blocks_.end()) readFrames(std::max(FirstUnblocked(), FirstFrame()), FrameCount());
  return marks;
}

std::vector<LaneMark> LaneModel::SendMarks(TimeNs from, TimeNs to, double nsPerPixel) const {
  std::vector<LaneMark> marks;
  if (!source_.sends || SendCount() == FirstSend() || nsPerPixel <= 0) return marks;
  const SendLog& log = *source_.sends;
  // The send before `from` may still be on the line.
  std::size_t first = log.FirstFrom(FromNs(from));
  if (first > FirstSend()) --first;
  const std::size_t last = log.FirstFrom(FromNs(to));
  const double pixels = double(to - from) / nsPerPixel;
  // With 10 s over 1000 pixels this takes over above 2000 sends. Each pixel then costs two
  // searches in the log, however many sends it holds, and b - a is the number that began in it.
  // Emit joins neighbouring pixels that both hold sends.
  if (double(last - first) > 2 * pixels) {
    // More sends than pixels: a mark for each pixel that holds any.
    for (double x = 0; x < pixels; ++x) {
      const TimeNs begin = from + TimeNs(x * nsPerPixel), end = from + TimeNs((x + 1) * nsPerPixel);
      const std::size_t a = log.FirstFrom(FromNs(begin)), b = log.FirstFrom(FromNs(end));
      if (b > a) Emit(marks, {begin, end, MarkKind::OwnSend, LaneMark::kNone, b - a}, nsPerPixel);
    }
    return marks;
  }
  for (std::size_t index = first; index < last; ++index) {
    const SendSteps send = SendAt(index);
    const TimeNs start = ToNs(send.At(SendStep::WriteStarted).value_or(send.begin));
    // Keeps the mark from ending before it starts.
    const TimeNs end = std::max(start, ToNs(send.LineEnd()));
    if (end < from) continue;
    Emit(marks, {start, end, MarkKind::OwnSend, index, 1}, nsPerPixel);
  }
  return marks;
}

// Empty when neither frames nor sends are held. The first frame and the first send give only their
// starts; the ends come from the last ones, as both lists are in order of time.
std::optional<std::pair<TimeNs, TimeNs>> LaneModel::Span() const {
  std::optional<std::pair<TimeNs, TimeNs>> span;
  auto take = [&span](TimeNs begin, TimeNs end) {
    span = span ? std::pair(std::min(span->first, begin), std::max(span->second, end))
                : std::pair(begin, end);
  };
  if (FrameCount() > FirstFrame()) {
    take(StartOf(FrameAt(FirstFrame())), StartOf(FrameAt(FirstFrame())));
    const Frame last = FrameAt(FrameCount() - 1);
    take(StartOf(last), EndOf(last));
  }
  if (SendCount() > FirstSend()) {
    take(ToNs(SendAt(FirstSend()).begin), ToNs(SendAt(FirstSend()).begin));
    const SendSteps last = SendAt(SendCount() - 1);
    take(ToNs(last.begin), ToNs(last.At(SendStep::Ended).value_or(last.LineEnd())));
  }
  return span;
}

// An estimate from the blocks and histograms alone, the 1 being that of the own sends; what the
// containers need for themselves is not included.
std::size_t LaneModel::MemoryBytes() const {
  return blocks_.size() * sizeof(Block) + (1 + devices_.size()) * sizeof(ResponseHistogram);
}
