#pragma once
// When a read took bytes from the port: the monotonic time for gaps, the wall
// clock for display.

#include <chrono>

struct Arrival {
  std::chrono::steady_clock::time_point monotonic;
  std::chrono::system_clock::time_point wall;

  static Arrival Now() {
    return {std::chrono::steady_clock::now(), std::chrono::system_clock::now()};
  }
};
