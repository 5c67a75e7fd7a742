#include "terminal/repeatsend.h"

#include <algorithm>

#include "com485/com485.h"
#include "com485/flagscope.h"
#include "received/frameindex.h"
#include "terminal/pacedaction.h"
#include "terminal/responsetimer.h"

RepeatSchedule::RepeatSchedule(Clock::time_point start, Clock::duration period)
    : start_(start), period_(std::max(period, Clock::duration(1))) {}

RepeatSchedule::Clock::time_point RepeatSchedule::Next(Clock::time_point now) {
  // The slot after the last one passed; a timer that fired early takes no slot twice.
  const std::int64_t passed = now < start_ ? -1 : (now - start_) / period_;
  slot_ = std::max(slot_ + 1, passed + 1);
  return start_ + slot_ * period_;
}

RepeatSend::RepeatSend(TCom485& link, const ResponseTimer& response, QObject* parent)
    : QObject(parent), link_(link), response_(response) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // A timer may fire a little before its time: no send goes before its slot.
    if (RepeatSchedule::Clock::now() < due_) return Wait(due_);
    SendThenWait();
  });
  // A send of someone else's makes a response not this run's reply.
  connect(&link_, &TCom485::SendStarted, this, [this] {
    if (!ownSend_) awaitsReply_ = false;
  });
}

void RepeatSend::Start(std::string bytes, std::chrono::milliseconds period) {
  Stop();
  bytes_ = std::move(bytes);
  counts_ = {};
  awaitsReply_ = false;
  running_ = true;
  schedule_ = RepeatSchedule(RepeatSchedule::Clock::now(), period);
  SendThenWait();
}

void RepeatSend::Stop() {
  running_ = false;
  timer_.stop();
}

void RepeatSend::BytesReceived() {
  if (!awaitsReply_ || !response_.Last()) return;
  awaitsReply_ = false;
  ++counts_.replies;
  CountsChanged();
}

void RepeatSend::SendThenWait() {
  using Clock = RepeatSchedule::Clock;
  const Clock::time_point started = Clock::now();
  bool sent = false;
  {
    const FlagScope own(ownSend_);
    sent = link_.Send(bytes_);
  }
  awaitsReply_ = sent;
  if (sent) {
    ++counts_.sends;
    CountsChanged();
  }
  if (!running_) return;
  // The next send purges what the port has not sent yet: it waits until
  // these bytes can have left, even where the send did not wait for them.
  const Clock::time_point onLine =
      started + ByteTimeFor(link_.Baud()) * static_cast<std::int64_t>(bytes_.size());
  Wait(schedule_.Next(std::max(Clock::now(), onLine)));
}

void RepeatSend::Wait(RepeatSchedule::Clock::time_point slot) {
  due_ = slot;
  StartTimerAt(timer_, slot);
}

void RepeatSend::CountsChanged() {
  if (OnCounts) OnCounts();
}
