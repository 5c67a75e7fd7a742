#include "deviceui/devicecontrol.h"

#include <thread>

#include "com485/com485.h"
#include "modbus/rtumonitor.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/inifile.h"
#include "received/framegap.h"

using std::chrono::microseconds;
using Clock = std::chrono::steady_clock;

namespace {

// How late the window takes the reads of its link at most (its repaint period).
constexpr auto kTakeLatency = std::chrono::milliseconds(40);
// A timer tells whole milliseconds and fires late while the window is busy:
// it wakes the window this much before a piece is due, and the rest is slept.
constexpr auto kSleptAtMost = std::chrono::milliseconds(20);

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
  connect(&piece_, &QTimer::timeout, this,
          [this] { Guarded([this] { SendNextPieceAt(nextPieceAt_); }); });
  connect(&link_, &TCom485::SendEnded, this, [this] { OwnSendEnded(); });
}

std::vector<std::string> DeviceControl::Load(const std::string& iniPath) {
  TIniFile ini(iniPath);
  auto problems = LoadDeviceResponder(ini, windowName_, responder_);
  WatchQuiet();
  return problems;
}

microseconds DeviceControl::FrameGap() const {
  // Across a network the server's packets of one request come further apart.
  return link_.TimingExact() ? RtuTimingFor(link_.Baud()).betweenFrames
                             : NetworkFrameGap(link_.Baud());
}

void DeviceControl::WatchQuiet() {
  link_.SetQuietAfter(Active() ? FrameGap() : microseconds(0));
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
  const microseconds gap = FrameGap();
  // A frame has ended when the line stays quiet for 3.5 characters (longer on
  // a network port): a read after such a silence ends the one before at once.
  const auto quiet = arrival - lastArrival_ - timing.byte * int64_t(bytes.size());
  if (!frame_.empty() && quiet >= gap) FrameEnded();
  if (frame_.empty()) frameStart_ = arrival - timing.byte * int64_t(bytes.size());
  frame_.append(bytes);
  lastArrival_ = arrival;
  // The window takes reads a repaint late at most: the last frame has ended
  // once that much more time has passed without a read.
  const auto due = arrival + gap + kTakeLatency;
  frameEnd_.start(AtLeastOneMs(
      std::chrono::duration_cast<microseconds>(due - std::chrono::steady_clock::now())));
}

void DeviceControl::FrameEnded() {
  std::string frame;
  frame.swap(frame_);
  // Batching (a network server, a USB adapter) can bring the next request
  // joined to the echo of the reply before it: the echo is taken off its front.
  frame.erase(0, ownEcho_.TakeFront(frame, frameStart_));
  if (frame.empty()) return;
  responder_.SetBaud(link_.Baud());
  piece_.stop();
  plan_ = responder_.Answer(frame);
  nextPiece_ = 0;
  ++planNumber_;
  if (plan_.empty()) return;
  if (plan_.front().delay.count() == 0) {
    SendNextPiece();
    return;
  }
  // The delay is whole milliseconds: a timer tells it without holding the window.
  nextPieceAt_ = Clock::now() + plan_.front().delay;
  piece_.start(AtLeastOneMs(plan_.front().delay));
}

void DeviceControl::OwnSendEnded() {
  const SendMark& sent = link_.LastSend();
  if (sent.echoRead) {
    ownEcho_.Clear();  // the link's echo check took it off the line
    return;
  }
  const RtuTiming timing = RtuTimingFor(link_.Baud());
  if (sendingLaterPiece_)
    ownEcho_.Continued(sent.data, sent.begin, sent.end, timing.byte, FrameGap());
  else
    ownEcho_.Sent(sent.data, sent.begin, sent.end, timing.byte, FrameGap());
}

void DeviceControl::SendNextPieceAt(Clock::time_point at) {
  nextPieceAt_ = at;
  const auto wait = at - Clock::now();
  if (wait > kSleptAtMost) {
    piece_.start(std::chrono::floor<std::chrono::milliseconds>(wait - kSleptAtMost));
    return;
  }
  std::this_thread::sleep_until(at);
  SendNextPiece();
}

void DeviceControl::SendNextPiece() {
  if (nextPiece_ >= plan_.size()) return;
  // Copied: the send can run handlers that end a frame and plan anew.
  const ReplyPiece piece = plan_[nextPiece_++];
  const bool last = nextPiece_ == plan_.size();
  const std::uint64_t plan = planNumber_;
  const bool outer = std::exchange(sendingLaterPiece_, nextPiece_ > 1);
  const bool sent = link_.Send(piece.bytes);
  sendingLaterPiece_ = outer;
  if (last) {
    if (!sent) return;
    ++replies_;
    if (OnReplied) OnReplied();
    return;
  }
  if (plan != planNumber_) return;  // replaced during the send
  // The next piece counts from this one's end on the line.
  const SendMark& mark = link_.LastSend();
  SendNextPieceAt(
      LineEndOfSend(mark.data.size(), mark.begin, mark.end, RtuTimingFor(link_.Baud()).byte) +
      plan_[nextPiece_].delay);
}

std::string DeviceControl::StatusText() const {
  return responder_.StatusText();
}
