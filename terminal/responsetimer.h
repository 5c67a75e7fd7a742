#pragma once
// The response time of a send: from the send's end to the first received
// byte that is not its echo. Bytes that repeat the sent bytes from the start
// are taken as the echo, unless the echo check has read it already.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

class ResponseTimer {
 public:
  using Clock = std::chrono::steady_clock;

  // A send of data written from begin on ended at end; echoRead: its echo
  // was taken off the line. The last response time is none until a response comes.
  void Sent(const std::string& data, bool echoRead, Clock::time_point begin, Clock::time_point end);
  // Bytes received at `at` (those read before the send's write are no response).
  void Received(std::string_view bytes, Clock::time_point at);
  // The time to the first response byte of the last send; none when no byte came.
  std::optional<Clock::duration> Last() const { return last_; }

 private:
  bool waiting_ = false;
  std::string echo_;  // what of the echo is still to come
  size_t echoAt_ = 0;
  Clock::time_point sentBegin_{};
  Clock::time_point sentEnd_{};
  std::optional<Clock::duration> last_;
};
