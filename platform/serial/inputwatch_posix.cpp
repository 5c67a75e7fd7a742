#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/serial/inputwatch.h"

namespace {

// poll on the port and on an eventfd that Wake counts up.
class PosixInputWatch final : public InputWatch {
 public:
  explicit PosixInputWatch(int wakeFd) : wakeFd_(wakeFd) {}
  ~PosixInputWatch() override { ::close(wakeFd_); }

  Event Wait(std::intptr_t handle) override {
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {int(handle), POLLIN, 0}};
    for (;;) {
      const int ready = ::poll(fds, handle < 0 ? 1 : 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return Event::Failed;
      if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        // Non-blocking: a second Wait after one Wake finds nothing to take.
        [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
        return Event::Woken;
      }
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
