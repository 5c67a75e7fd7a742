/*
 * Turns reads into log lines kept in a queue: Stored and LeftOut let a read join the open line or
 * close that line and begin another, and Append fills it. Flush takes closed lines from the front,
 * so the sink gets them in order. Only the last line can be open, and Append needs one, so both
 * callers see to that first. heldBytes_ counts the bytes of the queued lines.
 */
#include "intake/capturelines.h"

#include <algorithm>

namespace {

std::chrono::microseconds MicrosBetween(std::chrono::steady_clock::time_point from,
                                        std::chrono::steady_clock::time_point to) {
  using std::chrono::duration_cast;
  using std::chrono::microseconds;
  // Each time is cut to whole microseconds before subtracting, so successive gaps add up to the
  // whole span: from 1.9 to 3.1 gives 3 - 1 = 2, not 1.
  return duration_cast<microseconds>(to.time_since_epoch()) -
         duration_cast<microseconds>(from.time_since_epoch());
}

}  // namespace

void CaptureLines::Begin(const Frame& stamp, bool continuation, EchoMark echo,
                         std::optional<size_t> frame) {
  Line line;
  line.line.frame = stamp;
  line.line.continuation = continuation;
  line.line.echo = echo;
  line.frame = frame;
  lines_.push_back(std::move(line));
  open_ = true;
}

void CaptureLines::Close(bool whole) {
  if (!open_) return;
  lines_.back().closed = true;
  // A continued line holds only part of its frame, so it is never decoded as a whole one.
  lines_.back().whole = whole && !lines_.back().line.continuation;
  open_ = false;
}

void CaptureLines::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    Line& line = lines_.back();
    // There is room for at least one byte, because a line that fills up is replaced at once below;
    // otherwise this loop would not end.
    const size_t n = std::min(bytes.size(), kLogLineBytes - line.line.bytes.size());
    line.line.bytes.append(bytes.substr(0, n));
    heldBytes_ += n;
    bytes.remove_prefix(n);
    if (line.line.bytes.size() == kLogLineBytes) {
      // The frame goes on: on a line of its own, with its stamp.
      const Line full = line;
      Close(false);
      Begin(full.line.frame, true, full.line.echo, full.frame);
    }
  }
}

void CaptureLines::Stored(const ReceivedBytes& store, size_t size, const Arrival& arrival,
                          EchoMark echo) {
  const FrameIndex& frames = store.Frames();
  // The store must have taken the read already: its bytes are then the end of the newest frame.
  const size_t index = frames.Count() - 1;
  const bool same = open_ && lines_.back().frame == index;
  if (!same) {
    const Frame stamp = frames.Newest();
    // A frame that began before this read goes on after a left-out echo.
    const bool goesOn = stamp.offset + size < store.Size();
    Close(true);
    // With the frame at offset 100, a read of 8 and a store of 120 bytes, 108 < 120: 12 bytes came
    // earlier, so the line is a continuation and keeps the echo mark of the frame's first read.
    Begin(stamp, goesOn, goesOn ? frameEcho_ : echo, index);
    if (!goesOn) frameEcho_ = echo;
  }
  store.ForEachPiece(store.Size() - size, size, [this](std::string_view piece) { Append(piece); });
  lastRead_ = arrival.monotonic;
  anyRead_ = true;
}

void CaptureLines::LeftOut(std::string_view bytes, const Arrival& arrival,
                           const FrameIndex& framing, EchoMark echo) {
  if (bytes.empty()) return;
  const std::chrono::microseconds since = MicrosBetween(lastRead_, arrival.monotonic);
  const bool joins = open_ && !lines_.back().frame && lines_.back().line.echo == echo &&
                     (arrival.continued ||
                      !GapBeforeFrame(since, bytes.size(), framing.ByteTime(), framing.Gap()));
  if (!joins) {
    Close(true);
    Frame stamp;
    stamp.monotonic = arrival.monotonic;
    stamp.wall = arrival.wall;
    if (anyRead_) stamp.gap = std::max(std::chrono::microseconds(1), since);
    Begin(stamp, false, echo, std::nullopt);
  }
  Append(bytes);
  lastRead_ = arrival.monotonic;
  anyRead_ = true;
}

void CaptureLines::StoreCleared() {
  // Frame numbers start again, so a line left open for frame 0 would take in the bytes of the new
  // frame 0.
  if (open_ && lines_.back().frame) Close(true);
  // Their frames are gone with their decoding: they go without it.
  for (Line& line : lines_)
    if (line.frame) line.whole = false;
}

void CaptureLines::Flush(CaptureLineSink& sink, const Decoded& decoded, bool modbus, bool all) {
  if (all) Close(true);
  while (!lines_.empty() && lines_.front().closed) {
    Line& line = lines_.front();
    if (line.whole && decoded) {
      bool settled = true;
      Decoding decoding = decoded(line.frame, line.line.bytes, settled);
      // An unsettled line also holds back those behind it, which keeps the order; the next Flush
      // asks again.
      if (!settled && !all && heldBytes_ <= kMostHeldBytes) return;
      line.line.decoded = std::move(decoding.text);
      line.line.crcBad = decoding.crcBad;
      line.line.timingFlag = decoding.timingFlag;
    }
    line.line.modbus = modbus;
    // Subtracted before the move below, after which the size of bytes can't be relied on.
    heldBytes_ -= line.line.bytes.size();
    sink.WriteLine(std::move(line.line));
    lines_.pop_front();
  }
}

void CaptureLines::Reset() {
  lines_.clear();
  open_ = false;
  heldBytes_ = 0;
  anyRead_ = false;
}
