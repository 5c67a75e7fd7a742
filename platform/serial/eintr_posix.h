#pragma once
// Retrying system calls that a signal interrupted.

#include <cerrno>

// Calls call() again while it fails with EINTR (read, write, ioctl, poll,
// tcdrain...; never close, whose descriptor is gone after EINTR); gives its result.
template <class Call>
auto RetryOnEintr(Call call) {
  auto result = call();
  while (result == -1 && errno == EINTR)
    result = call();
  return result;
}
