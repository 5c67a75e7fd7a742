#include "sniff/portrecorder.h"

#include <algorithm>

#include "com485/linkplatform.h"
#include "modbus/rtudecode.h"

namespace {

// The store lets go of given-out bytes only once this much is held, in whole chunks.
constexpr size_t kDropAbove = 2 * ReceivedBytes::kChunkBytes;

}  // namespace

PortRecorder::PortRecorder(RecorderSettings settings) : settings_(std::move(settings)) {
  const auto gap = FrameGapFor(settings_.baud, settings_.frameGapMs);
  store_.SetFrameGap(gap);
  store_.SetByteTime(ByteTimeFor(settings_.baud));
  monitor_.SetBaudRate(settings_.baud);
}

PortRecorder::~PortRecorder() {
  Close();
}

bool PortRecorder::Open(std::string& error) {
  // The windows' own way to a port, so that every kind of port they open opens here too.
  port_ = CurrentLinkPlatform().NewPort();
  SerialStatus status = port_->Open(settings_.device);
  if (status) {
    LineSettings line;
    line.baud = static_cast<std::uint32_t>(settings_.baud);
    status = port_->SetLineSettings(line);
  }
  // What waited before the recording began has no arrival time to give it.
  if (status) status = port_->Purge();
  if (!status) {
    error = settings_.device + ": " + status.text;
    port_->Close();
    port_.reset();
    return false;
  }
  receiver_ = std::make_unique<ReceiveThread>(*port_, queue_, settings_.baud,
                                              [this](const SerialStatus& failure) {
                                                {
                                                  const std::lock_guard lock(failureMutex_);
                                                  failure_ = failure.text;
                                                }
                                                if (queue_.OnWaiting) queue_.OnWaiting();
                                              });
  return true;
}

void PortRecorder::Close() {
  if (receiver_) receiver_->Stop();
  if (port_) port_->Close();
}

std::string PortRecorder::FailureText() const {
  const std::lock_guard lock(failureMutex_);
  return settings_.device + ": " + (failure_.empty() ? "receiving stopped" : failure_);
}

bool PortRecorder::Take(std::string& packets, std::chrono::steady_clock::time_point now) {
  const std::vector<ReceivedPiece> pieces = queue_.Take(true);
  for (const ReceivedPiece& piece : pieces) {
    const Arrival arrival{piece.time.monotonic, piece.time.wall, piece.time.continued};
    store_.Append(piece.bytes, arrival);
    feed_.TakeRead(store_, piece.bytes.size(), arrival);
    GiveOut(monitor_.Frames(), packets);
    GiveOutNewest(packets);
  }
  feed_.Advance(store_, now);
  GiveOut(monitor_.Frames(), packets);
  DropGivenOut();
  return !pieces.empty();
}

void PortRecorder::Flush(std::string& packets) {
  Take(packets, std::chrono::steady_clock::now() + std::chrono::hours(1));
}

std::optional<std::chrono::steady_clock::time_point> PortRecorder::NextDeadline() const {
  return feed_.NextDeadline(store_);
}

size_t PortRecorder::MemoryBytes() const {
  return (store_.Size() - store_.Begin()) + store_.Frames().MemoryBytes() + monitor_.MemoryBytes();
}

void PortRecorder::GiveOut(size_t end, std::string& packets) {
  givenOut_ = std::max(givenOut_, store_.Frames().First());
  for (; givenOut_ < end; ++givenOut_) {
    const Frame frame = FrameAt(givenOut_);
    GiveOutBytes(frame, givenOut_, frame.offset + frame.size, packets);
  }
}

void PortRecorder::GiveOutNewest(std::string& packets) {
  const FrameIndex& frames = store_.Frames();
  if (frames.Count() == 0 || frames.Count() - 1 > givenOut_) return;
  const size_t newest = frames.Count() - 1;
  const Frame frame = frames.At(newest);
  if (newest < givenOut_) {
    // Given out when the line seemed quiet, and grown since (a late, long
    // read): the rest follows as its continuation.
    GiveOutBytes(frame, newest, frame.offset + frame.size, packets);
    return;
  }
  // Still open: full packets only, so that its end goes with its last piece.
  const size_t from = std::max(emittedEnd_, frame.offset);
  const size_t rest = frame.offset + frame.size - from;
  if (rest > kPacketBytes)
    GiveOutBytes(frame, newest, from + (rest - 1) / kPacketBytes * kPacketBytes, packets);
}

void PortRecorder::GiveOutBytes(const Frame& frame, size_t index, size_t until,
                                std::string& packets) {
  emittedEnd_ = std::max(emittedEnd_, frame.offset);
  while (emittedEnd_ < until) {
    const size_t size = std::min(kPacketBytes, until - emittedEnd_);
    AppendPacket(packets, frame, emittedEnd_ - frame.offset, size, emittedEnd_ > frame.offset,
                 index);
    emittedEnd_ += size;
  }
}

void PortRecorder::AppendPacket(std::string& packets, const Frame& frame, size_t from, size_t size,
                                bool continued, size_t index) {
  const std::string bytes = store_.Copy(frame.offset + from, size);
  std::string decoded;
  RtuNote note;
  // A frame in pieces is no Modbus frame: only a whole one is decoded.
  if (settings_.modbus && from == 0 && size == frame.size) {
    note = monitor_.NoteOf(index);
    decoded = RtuLineOf(bytes, note);
  }
  const std::string comment = PcapngComment(continued, EchoMark::None, decoded);
  AppendPcapngPacket(packets,
                     {.bytes = bytes,
                      .monotonic = frame.monotonic,
                      .wall = frame.wall,
                      .interfaceId = settings_.interfaceId,
                      .crcBad = (note.flags & kRtuCrcBad) != 0,
                      .timingFlag = (note.flags & (kRtuGapInside | kRtuTooClose)) != 0,
                      .comment = comment,
                      .dissector = settings_.modbus ? kDissectorModbusRtu : kDissectorData});
  ++framesOut_;
}

Frame PortRecorder::FrameAt(size_t index) {
  const FrameIndex& frames = store_.Frames();
  // The newest frame may still grow: it is read where it is kept open.
  if (index + 1 >= frames.Count()) return frames.At(index);
  // Closed frames are given out in order, so one reader reads them all.
  if (!reader_ || readerNext_ > index) {
    reader_.emplace(frames, index);
    readerNext_ = index;
  }
  Frame frame;
  while (readerNext_ <= index && reader_->Next(frame))
    ++readerNext_;
  return frame;
}

void PortRecorder::DropGivenOut() {
  if (store_.Size() - store_.Begin() < kDropAbove) return;
  const size_t begin = store_.Begin();
  store_.DropOldest(store_.Size() - emittedEnd_);
  if (store_.Begin() == begin) return;
  // The reader must not read on past frames let go.
  reader_.reset();
  feed_.ForgetDropped(store_);
}
