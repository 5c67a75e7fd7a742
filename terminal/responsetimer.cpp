#include "terminal/responsetimer.h"

void ResponseTimer::Sent(const std::string& data, bool echoRead, Clock::time_point begin,
                         Clock::time_point end) {
  waiting_ = true;
  sentBegin_ = begin;
  echo_ = echoRead ? std::string() : data;
  echoAt_ = 0;
  sentEnd_ = end;
  last_.reset();
}

void ResponseTimer::Received(std::string_view bytes, Clock::time_point at) {
  if (!waiting_ || at < sentBegin_) return;
  for (const char byte : bytes) {
    if (echoAt_ < echo_.size() && byte == echo_[echoAt_]) {
      ++echoAt_;
      continue;
    }
    // A byte that is not the echo ends the echo and is the response.
    waiting_ = false;
    last_ = at - sentEnd_;
    return;
  }
}
