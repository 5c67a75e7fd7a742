#pragma once
// What the port backends share: a status without an OS code, the status of
// a closed port, and the deadlines of the time-outs.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/serial/serialport.h"

namespace portstatus {

constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();

inline SerialStatus Status(SerialError error, std::string text) {
  return {error, 0, std::move(text)};
}

inline SerialStatus NotOpen(const std::string& what) {
  return Status(SerialError::NotOpen, what + ": port not open");
}

// The deadline of perByteMs * count + constantMs from startUs; none when both are 0.
inline std::int64_t DeadlineUs(std::int64_t startUs, std::uint32_t perByteMs,
                               std::uint32_t constantMs, std::size_t count) {
  if (perByteMs == 0 && constantMs == 0) return kNoDeadline;
  const double budgetUs = (double(perByteMs) * double(count) + constantMs) * 1000.0;
  if (budgetUs >= double(kNoDeadline - startUs)) return kNoDeadline;
  return startUs + std::int64_t(budgetUs);
}

}  // namespace portstatus
