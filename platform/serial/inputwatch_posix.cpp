/*
 * Puts a thread to sleep in ppoll on the port and on an eventfd, which Wake writes to from another
 * thread. The count stays in the eventfd until a Wait reads it, so a Wake made before the Wait
 * still counts, and several in a row end as one Woken. CreateInputWatch opens the eventfd and the
 * watch closes it.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>

#include "platform/serial/inputwatch.h"

namespace {

// poll on the port and on an eventfd that Wake counts up.
class PosixInputWatch final : public InputWatch {
 public:
  explicit PosixInputWatch(int wakeFd) : wakeFd_(wakeFd) {}
  ~PosixInputWatch() override { ::close(wakeFd_); }

  Event Wait(std::intptr_t handle, std::chrono::microseconds timeout) override {
    using std::chrono::steady_clock;
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {int(handle), POLLIN, 0}};
    const bool forever = timeout < std::chrono::microseconds::zero();
    // The deadline is fixed once, so a signal that restarts the loop does not lengthen the wait:
    // 30 ms into a timeout of 100 ms, the next round asks for 70.
    const steady_clock::time_point due = steady_clock::now() + (forever ? timeout.zero() : timeout);
    for (;;) {
      timespec left{};
      if (!forever) {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
            std::max(due - steady_clock::now(), steady_clock::duration::zero()));
        // The nanoseconds must stay below one second: 1,500,000 us become 1 s and 500,000,000 ns.
        left = {time_t(us.count() / 1'000'000), long(us.count() % 1'000'000 * 1000)};
      }
      // With a negative handle just the eventfd is polled, and the port's revents stay 0.
      const int ready = ::ppoll(fds, handle < 0 ? 1 : 2, forever ? nullptr : &left, nullptr);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return Event::Failed;
      if (ready == 0) return Event::TimedOut;
      // Tested before the port so that Woken wins; input that waits is left unread for the next
      // Wait to report.
      if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        // Non-blocking: a second Wait after one Wake finds nothing to take.
        [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
        return Event::Woken;
      }
      // A hang-up or error counts as input, so that the caller's next read finds out about it.
      if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) return Event::Input;
      if (fds[1].revents & POLLNVAL) return Event::Failed;
    }
  }

  void Wake() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
  }

 private:
  int wakeFd_;
};

}  // namespace

std::unique_ptr<InputWatch> CreateInputWatch() {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixInputWatch>(fd);
}
