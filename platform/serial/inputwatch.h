#pragma once
// Lets one thread sleep until a port has received bytes (or hung up) or
// another thread wakes it. No timer: an idle port costs no wake-up.

#include <chrono>
#include <cstdint>
#include <memory>

class InputWatch {
 public:
  enum class Event { Input, Woken, Failed, TimedOut };
  static constexpr std::chrono::microseconds kForever{-1};

  virtual ~InputWatch() = default;
  // Blocks until handle (SerialPort::InputHandle) has input or a hang-up to
  // read, or Wake was called since the last Woken, or timeout has passed
  // (kForever: never). Woken wins over Input.
  virtual Event Wait(std::intptr_t handle, std::chrono::microseconds timeout = kForever) = 0;
  // From any thread: the running or next Wait gives Woken.
  virtual void Wake() = 0;
};

// The watch of this system; null when the system cannot make one.
std::unique_ptr<InputWatch> CreateInputWatch();
