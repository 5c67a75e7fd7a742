#include "sniff/portrecorder.h"

#include <vector>

#include "com485/linkplatform.h"
#include "received/framegap.h"

PortRecorder::PortRecorder(RecorderSettings settings) : settings_(std::move(settings)) {
  // The frame gap follows the port's kind, at Open.
  intake_.Bytes().SetByteTime(ByteTimeFor(settings_.baud));
  intake_.SetBaudRate(settings_.baud);
  intake_.SetDecoding(settings_.modbus);
  // What is due is judged only up to the oldest read not yet taken, as in a window.
  intake_.OldestWaitingRead = [this] { return queue_.OldestUntaken(); };
  intake_.SetLineSink(this);
}

PortRecorder::~PortRecorder() {
  Close();
  intake_.SetLineSink(nullptr);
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
  // Across a network the times are the server's packets' arrivals, as in a window.
  const bool timingExact = !port_->Abilities().remote;
  intake_.SetTimingExact(timingExact);
  intake_.Bytes().SetFrameGap(PortFrameGap(settings_.baud, settings_.frameGapMs, timingExact));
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

bool PortRecorder::Take() {
  const std::vector<ReceivedPiece> pieces = queue_.Take(true);
  for (const ReceivedPiece& piece : pieces)
    intake_.Take(piece);
  if (pieces.empty()) return false;
  intake_.DropOldest(kHistoryBytes);
  intake_.Refresh();
  return true;
}

void PortRecorder::Finish() {
  Take();
  intake_.EndLines();
}

void PortRecorder::MovePackets(std::string& out) {
  out += packets_;
  packets_.clear();
}

void PortRecorder::WriteLine(CaptureLine line) {
  const bool first = packets_.empty();
  AppendPcapngPacketOfLine(packets_, line, settings_.interfaceId);
  if (first && OnPackets) OnPackets();
}
