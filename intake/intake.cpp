#include "intake/intake.h"

#include <algorithm>

namespace {

// A slice of catching up: long enough to get on, short beside a repaint.
constexpr auto kCatchUpSlice = std::chrono::milliseconds(8);
constexpr size_t kFramesBetweenClockLooks = 1024;

}  // namespace

Intake::Intake(QObject* parent) : QObject(parent) {
  deadline_.setSingleShot(true);
  deadline_.setTimerType(Qt::PreciseTimer);
  connect(&deadline_, &QTimer::timeout, this, [this] { DeadlineReached(); });
  catchUp_.setSingleShot(true);
  connect(&catchUp_, &QTimer::timeout, this, [this] { CatchUpSlice(); });
}

Intake::~Intake() {
  StopCapture();
}

void Intake::Take(const ReceivedPiece& piece) {
  if (piece.bytes.empty()) return;
  const Arrival arrival{piece.time.monotonic, piece.time.wall, piece.time.continued};
  const EchoMark echo = piece.mark == ReadMark::Echo          ? EchoMark::Same
                        : piece.mark == ReadMark::EchoDiffers ? EchoMark::Differs
                                                              : EchoMark::None;
  // Bytes that did not match what was sent are no echo of it, whoever read them.
  const bool wire = piece.mark == ReadMark::Wire || piece.mark == ReadMark::EchoDiffers;
  const bool stored = wire || (echo == EchoMark::Same && echoShown_);
  // Framed at the rate the bytes came at, also when the port has been reopened at another since.
  if (OnRate) OnRate(piece.baud);
  if (stored) {
    bytes_.Append(piece.bytes, arrival, !wire);
    lastStored_ = arrival.monotonic;
    if (decoding_) {
      if (piece.baud > 0) monitor_.SetBaudRate(piece.baud);
      feed_.TakeRead(bytes_, piece.bytes.size(), arrival);
    }
    if (decoding_ || sink_) ArmDeadline();
  }
  if (wire && OnWireBytes) OnWireBytes(piece.bytes, arrival.monotonic);
  writer_.Write(piece.bytes);
  if (!Lines()) return;
  if (stored)
    lines_.Stored(bytes_, piece.bytes.size(), arrival, echo);
  else
    lines_.LeftOut(piece.bytes, arrival, bytes_.Frames(), echo);
  FlushCapture();
}

void Intake::TakeOwnSend(std::string_view bytes, RtuClock::time_point begin,
                         RtuClock::time_point end) {
  // What the window read a frame gap or more before its own send began is a
  // frame that ended, when every read before the send was taken.
  const auto waiting = OldestWaitingRead ? OldestWaitingRead() : std::nullopt;
  if (!waiting || *waiting > begin) bytes_.EndFrameBefore(begin);
  if (!decoding_) return;
  if (feed_.Behind()) {
    const FrameIndex& frames = bytes_.Frames();
    const size_t ended = frames.Count() - (frames.Count() > 0 && !frames.NewestEnded() ? 1 : 0);
    sendsWhileBehind_.push_back({std::string(bytes), begin, end, ended});
    return;
  }
  // A window that answers as the device replies before the request's frame
  // was given over by the quiet alone: it goes first, so that the reply finds its request.
  feed_.GiveOverEnded(bytes_);
  monitor_.TakeOwnSend(bytes, begin, end);
  ArmDeadline();
}

void Intake::DropOldest(size_t keep) {
  bytes_.DropOldest(keep);
  if (decoding_) feed_.ForgetDropped(bytes_);
}

void Intake::Clear() {
  bytes_.Clear();
  lines_.StoreCleared();
  if (!decoding_) return;
  monitor_.Clear();
  feed_.Clear();
  deadline_.stop();
  catchUp_.stop();
  sendsWhileBehind_.clear();
}

void Intake::SetDecoding(bool on) {
  if (on == decoding_) return;
  decoding_ = on;
  if (!on) {
    deadline_.stop();
    catchUp_.stop();
    sendsWhileBehind_.clear();
    return;
  }
  monitor_.Clear();
  feed_.Clear();
  feed_.CatchUp(bytes_);
  CatchUpSlice();
}

void Intake::CatchUpSlice() {
  const auto until = std::chrono::steady_clock::now() + kCatchUpSlice;
  bool behind = feed_.Behind();
  while (behind && std::chrono::steady_clock::now() < until)
    behind = feed_.GiveOverHeld(bytes_, kFramesBetweenClockLooks);
  if (behind) {
    catchUp_.start(0);
  } else {
    // Own sends that came meanwhile, each after the frames that had ended before it.
    for (const OwnSend& send : sendsWhileBehind_) {
      feed_.GiveOverBefore(bytes_, send.framesEnded);
      monitor_.TakeOwnSend(send.bytes, send.begin, send.end);
    }
    sendsWhileBehind_.clear();
    const size_t frames = bytes_.Frames().Count();
    feed_.GiveOverBefore(bytes_, frames > 0 ? frames - 1 : 0);
    ArmDeadline();
  }
  FlushCapture();
  if (OnDecoded) OnDecoded();
}

std::string Intake::DecodedText(size_t frame, std::string_view head) const {
  return RtuLineOf(head, monitor_.NoteOf(frame));
}

void Intake::Refresh() {
  if (decoding_) feed_.ForgetDropped(bytes_);
  if (decoding_ || sink_) ArmDeadline();
  FlushCapture();
}

// The timer runs only while a frame waits to end or a request for its reply.
void Intake::ArmDeadline() {
  std::optional<RtuClock::time_point> next = feed_.NextDeadline(bytes_);
  for (const auto due : {monitor_.NextDeadline(), QuietLineDue()})
    if (due && (!next || *due < *next)) next = due;
  if (!next) {
    deadline_.stop();
    return;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - RtuClock::now());
  deadline_.start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

void Intake::DeadlineReached() {
  // Reads that wait for the owner would otherwise be left out of the frame
  // that ends, or of the reply that is due: what is due is judged up to the
  // oldest of them, the rest at the Refresh after they were taken.
  const auto waiting = OldestWaitingRead ? OldestWaitingRead() : std::nullopt;
  const auto now = waiting ? std::min(*waiting, RtuClock::now()) : RtuClock::now();
  if (feed_.Behind()) return;
  if (feed_.Advance(bytes_, now)) bytes_.EndNewestFrame();
  monitor_.Advance(now);
  if (const auto quiet = QuietLineDue(); quiet && now >= *quiet) {
    bytes_.EndNewestFrame();
    lines_.FrameEnded();
  }
  if (!waiting) ArmDeadline();
  FlushCapture();
  if (OnDecoded) OnDecoded();
}

bool Intake::StartCapture(const std::string& folder, const std::string& base, bool withLog,
                          std::string& error) {
  StopCapture();
  lines_.Reset();
  return writer_.Start(folder, base, withLog, error);
}

void Intake::StopCapture() {
  if (!writer_.Running()) return;
  FlushCapture(true);
  writer_.Stop();
}

void Intake::SetLineSink(CaptureLineSink* sink) {
  if (sink == sink_) return;
  if (sink_) FlushCapture(true);
  sink_ = sink;
  lines_.Reset();
}

void Intake::EndLines() {
  if (!sink_) return;
  if (decoding_ && !feed_.Behind()) feed_.Advance(bytes_, RtuClock::now() + std::chrono::hours(1));
  FlushCapture(true);
}

std::optional<RtuClock::time_point> Intake::QuietLineDue() const {
  if (!sink_ || !lines_.HasOpenLine()) return std::nullopt;
  // When no read can join the newest frame any more, as the decoding judges its end.
  return lastStored_ + LatestJoin(bytes_.Frames().Gap());
}

CaptureLineSink* Intake::Lines() {
  if (sink_) return sink_;
  return writer_.Running() && writer_.TakesLines() ? &writer_ : nullptr;
}

void Intake::FlushCapture(bool all) {
  CaptureLineSink* const lines = Lines();
  if (!lines) return;
  lines_.Flush(
      *lines,
      [this](std::optional<size_t> frame, std::string_view bytes,
             bool& settled) -> CaptureLines::Decoding {
        if (!decoding_) return {};
        // A left-out echo is no frame of the decoding: its layout alone.
        if (!frame) {
          const RtuDecoded alone = DecodeRtuFrame(bytes, RtuRole::Unknown);
          return {alone.text, !alone.badSize && !alone.crcOk};
        }
        settled = *frame < monitor_.Frames() && monitor_.WaitingRequest() != frame;
        const RtuNote note = monitor_.NoteOf(*frame);
        return {RtuLineOf(bytes, note), (note.flags & kRtuCrcBad) != 0,
                (note.flags & (kRtuGapInside | kRtuTooClose)) != 0};
      },
      decoding_, all);
}
