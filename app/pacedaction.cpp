/*
 * Spaces out runs of an action: Request arms a one-shot timer for what is left of the interval,
 * later requests join the pending one, and Flush runs it at once.
 */
#include "app/pacedaction.h"

#include <algorithm>

PacedAction::PacedAction(std::chrono::milliseconds interval, std::function<void()> action,
                         QObject* parent)
    : QObject(parent), interval_(interval), action_(std::move(action)) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { Run(); });
}

void PacedAction::Request() {
  if (timer_.isActive()) return;
  using std::chrono::milliseconds;
  const auto due = lastRun_ + interval_ - std::chrono::steady_clock::now();
  // Rounded up, so that the run never comes before the interval has passed.
  const auto wait = std::chrono::ceil<milliseconds>(due);
  timer_.start(std::max(milliseconds(0), wait));
}

void PacedAction::Flush() {
  if (!timer_.isActive()) return;
  timer_.stop();
  Run();
}

void PacedAction::Run() {
  // Stamped before the action runs, so the interval counts from its start.
  lastRun_ = std::chrono::steady_clock::now();
  action_();
}
