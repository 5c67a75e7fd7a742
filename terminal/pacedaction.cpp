/*
 * Spaces the runs of an action with one single-shot timer, whose being active is also the mark
 * that a request waits.
 */
#include "terminal/pacedaction.h"

#include <algorithm>

PacedAction::PacedAction(std::chrono::milliseconds interval, std::function<void()> action,
                         QObject* parent)
    : QObject(parent), interval_(interval), action_(std::move(action)) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { Run(); });
}

void StartTimerAt(QTimer& timer, std::chrono::steady_clock::time_point due) {
  using std::chrono::milliseconds;
  const auto wait = std::chrono::ceil<milliseconds>(due - std::chrono::steady_clock::now());
  timer.start(std::max(milliseconds(0), wait));
}

void PacedAction::Request() {
  if (timer_.isActive()) return;
  // The run never comes before the interval has passed.
  StartTimerAt(timer_, lastRun_ + interval_);
}

void PacedAction::Flush() {
  if (!timer_.isActive()) return;
  timer_.stop();
  Run();
}

void PacedAction::Run() {
  // Noted before the action runs, so the interval counts from start to start and a Request made
  // inside the action already waits for it.
  lastRun_ = std::chrono::steady_clock::now();
  action_();
}
