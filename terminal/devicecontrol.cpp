#include "terminal/devicecontrol.h"

#include "com485/com485.h"
#include "modbus/rtumonitor.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/inifile.h"

using std::chrono::microseconds;

namespace {

// How late the window takes the reads of its link at most (its repaint period).
constexpr auto kTakeLatency = std::chrono::milliseconds(40);

std::chrono::milliseconds AtLeastOneMs(microseconds wait) {
  return std::max(std::chrono::milliseconds(1), std::chrono::ceil<std::chrono::milliseconds>(wait));
}

}  // namespace

DeviceControl::DeviceControl(const std::string& windowName, TCom485& link, QObject* parent)
    : QObject(parent), windowName_(windowName), link_(link) {
  frameEnd_.setSingleShot(true);
  frameEnd_.setTimerType(Qt::PreciseTimer);
  piece_.setSingleShot(true);
  piece_.setTimerType(Qt::PreciseTimer);
  connect(&frameEnd_, &QTimer::timeout, this, [this] { Guarded([this] { FrameEnded(); }); });
  connect(&piece_, &QTimer::timeout, this, [this] { Guarded([this] { SendNextPiece(); }); });
}

std::vector<std::string> DeviceControl::Load(const std::string& iniPath) {
  TIniFile ini(iniPath);
  auto problems = LoadDeviceResponder(ini, windowName_, responder_);
  WatchQuiet();
  return problems;
}

void DeviceControl::WatchQuiet() {
  link_.SetQuietAfter(Active() ? RtuTimingFor(link_.Baud()).betweenFrames : microseconds(0));
}

void DeviceControl::LineQuiet() {
  if (!Active() || frame_.empty() || !responder_.LooksWhole(frame_)) return;
  frameEnd_.stop();
  FrameEnded();
}

void DeviceControl::TakeRead(std::string_view bytes,
                             std::chrono::steady_clock::time_point arrival) {
  if (!Active()) return;
  WatchQuiet();  // the rate may have changed
  const RtuTiming timing = RtuTimingFor(link_.Baud());
  // A frame has ended when the line stays quiet for 3.5 characters: a read
  // after such a silence ends the one before at once.
  const auto quiet = arrival - lastArrival_ - timing.byte * int64_t(bytes.size());
  if (!frame_.empty() && quiet >= timing.betweenFrames) FrameEnded();
  frame_.append(bytes);
  lastArrival_ = arrival;
  // The window takes reads a repaint late at most: the last frame has ended
  // once that much more time has passed without a read.
  const auto due = arrival + timing.betweenFrames + kTakeLatency;
  frameEnd_.start(AtLeastOneMs(
      std::chrono::duration_cast<microseconds>(due - std::chrono::steady_clock::now())));
}

void DeviceControl::FrameEnded() {
  std::string frame;
  frame.swap(frame_);
  if (frame == ownBytes_ || frame == link_.LastSend().data) return;  // its own echo
  responder_.SetBaud(link_.Baud());
  plan_ = responder_.Answer(frame);
  nextPiece_ = 0;
  ownBytes_.clear();
  if (plan_.empty()) return;
  if (plan_.front().delay.count() == 0)
    SendNextPiece();
  else
    piece_.start(AtLeastOneMs(plan_.front().delay));
}

microseconds DeviceControl::LineTime(size_t bytes) const {
  return RtuTimingFor(link_.Baud()).byte * int64_t(bytes);
}

void DeviceControl::SendNextPiece() {
  if (nextPiece_ >= plan_.size()) return;
  const ReplyPiece& piece = plan_[nextPiece_++];
  link_.Send(piece.bytes);
  ownBytes_ += piece.bytes;
  if (nextPiece_ < plan_.size()) {
    // The next piece counts from this one having left the line.
    piece_.start(AtLeastOneMs(LineTime(piece.bytes.size()) + plan_[nextPiece_].delay));
    return;
  }
  ++replies_;
  if (OnReplied) OnReplied();
}

std::string DeviceControl::StatusText() const {
  return responder_.StatusText();
}
