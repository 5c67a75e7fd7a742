#pragma once
// Runs an action at most once per interval, however often it is asked for:
// the first request after a quiet interval runs it on the next pass of the
// event loop (so that requests of the same pass share one run), later ones
// when the interval since the last run has passed.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

// Starts timer to fire at due, never before: the wait is rounded up to the
// millisecond, and none when due has passed.
void StartTimerAt(QTimer& timer, std::chrono::steady_clock::time_point due);

class PacedAction : public QObject {
 public:
  PacedAction(std::chrono::milliseconds interval, std::function<void()> action,
              QObject* parent = nullptr);
  // The action runs soon, once for all requests until it runs.
  void Request();
  bool Pending() const { return timer_.isActive(); }
  // Runs a pending action now.
  void Flush();

 private:
  void Run();

  std::chrono::milliseconds interval_;
  std::function<void()> action_;
  QTimer timer_{this};
  std::chrono::steady_clock::time_point lastRun_{};
};
