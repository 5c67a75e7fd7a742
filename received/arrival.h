#pragma once
// When a read took bytes from the port: the monotonic time for gaps, the wall
// clock for display.

#include <chrono>
#include <cstdint>

// Whether the link's echo check read the bytes as the echo of its own send.
enum class EchoMark : std::uint8_t { None, Same, Differs };

struct Arrival {
  std::chrono::steady_clock::time_point monotonic;
  std::chrono::system_clock::time_point wall;
  // More bytes waited behind the read before: no gap can lie between them.
  bool continued = false;

  static Arrival Now() {
    return {std::chrono::steady_clock::now(), std::chrono::system_clock::now(), false};
  }
};
