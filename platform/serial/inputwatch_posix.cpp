#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>

#include "platform/serial/inputwatch.h"

namespace {

// epoll on the port and on an eventfd that Wake counts up. The port is
// registered once (again only when its handle changes), so that a wait costs
// one call and no registration, however often bytes arrive.
class PosixInputWatch final : public InputWatch {
 public:
  PosixInputWatch(int epollFd, int wakeFd) : epollFd_(epollFd), wakeFd_(wakeFd) {}
  ~PosixInputWatch() override {
    ::close(epollFd_);
    ::close(wakeFd_);
  }

  Event Wait(std::intptr_t handle, std::chrono::microseconds timeout) override {
    using std::chrono::steady_clock;
    if (!Watch(int(handle))) return Event::Failed;
    const bool forever = timeout < std::chrono::microseconds::zero();
    const steady_clock::time_point due = steady_clock::now() + (forever ? timeout.zero() : timeout);
    for (;;) {
      timespec left{};
      if (!forever) {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
            std::max(due - steady_clock::now(), steady_clock::duration::zero()));
        left = {time_t(us.count() / 1'000'000), long(us.count() % 1'000'000 * 1000)};
      }
      epoll_event events[2]{};
      const int ready = ::epoll_pwait2(epollFd_, events, 2, forever ? nullptr : &left, nullptr);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return Event::Failed;
      if (ready == 0) return Event::TimedOut;
      std::uint32_t port = 0;
      bool woken = false;
      for (int i = 0; i < ready; ++i) {
        if (events[i].data.fd == wakeFd_)
          woken = true;
        else
          port |= events[i].events;
      }
      if (woken) {
        std::uint64_t count = 0;
        // Non-blocking: a second Wait after one Wake finds nothing to take.
        [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
        return Event::Woken;
      }
      if (port & (EPOLLIN | EPOLLHUP | EPOLLERR)) return Event::Input;
    }
  }

  void Wake() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
  }

 private:
  // Watches fd (none when negative) in place of the one watched so far.
  bool Watch(int fd) {
    if (fd == watched_) return true;
    if (watched_ >= 0) ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, watched_, nullptr);
    watched_ = -1;
    if (fd < 0) return true;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) != 0 && errno != EEXIST) return false;
    watched_ = fd;
    return true;
  }

  int epollFd_;
  int wakeFd_;
  int watched_ = -1;
};

}  // namespace

std::unique_ptr<InputWatch> CreateInputWatch() {
  const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd < 0) return nullptr;
  const int epollFd = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = wakeFd;
  if (epollFd < 0 || ::epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &event) != 0) {
    if (epollFd >= 0) ::close(epollFd);
    ::close(wakeFd);
    return nullptr;
  }
  return std::make_unique<PosixInputWatch>(epollFd, wakeFd);
}
