#pragma once
// Repeating a send: the bytes go through the link at once and then at the
// slots start + k * period, k = 1, 2, ..., until stopped. A slot that passes
// while a send (or anything else) holds the event loop, or before the last
// send's bytes can have left the port at its baud rate, is skipped, never
// made up in a burst. The event loop is free between slots. It counts the
// run's sends and its replies: sends after which a byte that is not their
// echo came.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class TCom485;
class ResponseTimer;

// The slots of a repeat; times are injected, so that tests need no clock.
class RepeatSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  // Slot 0 is start, and taken.
  RepeatSchedule(Clock::time_point start, Clock::duration period);
  // Takes the first slot after the last one taken that is later than now.
  Clock::time_point Next(Clock::time_point now);

 private:
  Clock::time_point start_;
  Clock::duration period_;
  std::int64_t slot_ = 0;
};

struct RepeatCounts {
  std::uint64_t sends = 0;    // sends the link wrote whole
  std::uint64_t replies = 0;  // of them, those that got a response
};

class RepeatSend : public QObject {
 public:
  // Sends through link; response is what times the link's responses.
  RepeatSend(TCom485& link, const ResponseTimer& response, QObject* parent = nullptr);

  // Sends bytes now, then at every period; a running repeat ends first. The counts start at 0.
  void Start(std::string bytes, std::chrono::milliseconds period);
  // No send follows, from now on.
  void Stop();
  bool Running() const { return running_; }
  // What the current or last run sends.
  const std::string& Bytes() const { return bytes_; }
  // The counts of the current or last run.
  const RepeatCounts& Counts() const { return counts_; }
  // Bytes were received: counts a reply when they hold the response to the run's last send.
  void BytesReceived();
  // The counts changed.
  std::function<void()> OnCounts;

 private:
  // Sends, then waits for the next slot.
  void SendThenWait();
  void Wait(RepeatSchedule::Clock::time_point slot);
  void CountsChanged();

  TCom485& link_;
  const ResponseTimer& response_;
  QTimer timer_{this};
  std::string bytes_;
  RepeatSchedule schedule_{{}, std::chrono::milliseconds(1)};
  RepeatSchedule::Clock::time_point due_{};  // the slot of the next send
  RepeatCounts counts_;
  bool running_ = false;
  bool ownSend_ = false;      // the link's send running is this repeat's
  bool awaitsReply_ = false;  // the link's last send is this run's, and no reply came yet
};
