#include "bus.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/serial/eintr_posix.h"

namespace {

// How many bytes of one node may wait for a paced wire before the bus stops
// reading that node: the writer then waits, as it would for a real UART.
constexpr std::size_t kMaxBacklog = 4096;
constexpr std::size_t kReadBytes = 64 * 1024;

std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

WireConfig WireConfigOf(const BusOptions& options) {
  return {options.baud, options.dropEvery, options.stray, options.collisions};
}

}  // namespace

Bus::Bus(const BusOptions& options)
    : options_(options),
      dead_(options.nodes.size(), false),
      wire_(WireConfigOf(options), options.nodes.size()),
      buffer_(kReadBytes) {}

Bus::~Bus() {
  Close();
}

void Bus::Close() {
  for (auto& node : nodes_)
    CloseNode(*node);
}

bool Bus::Open(std::string& error) {
  if (!options_.logFile.empty() && !log_.Open(options_.logFile, error)) return false;
  for (int number : options_.nodes) {
    nodes_.push_back(std::make_unique<PtyNode>());
    nodes_.back()->number = number;
    if (!OpenNode(*nodes_.back(), options_.dir, error)) return false;
  }
  return true;
}

std::string Bus::Nodes() const {
  std::string text;
  for (const auto& node : nodes_)
    text += "node " + std::to_string(node->number) + ' ' + node->link + ' ' + node->device + '\n';
  return text;
}

std::string Bus::Summary() const {
  std::string text;
  for (const auto& node : nodes_)
    text += "node " + std::to_string(node->number) + " written " + std::to_string(node->written) +
            " delivered " + std::to_string(node->delivered) + " overrun " +
            std::to_string(node->overrun) + '\n';
  return text;
}

void Bus::Flush(PtyNode& node) {
  while (!node.queue.empty()) {
    const std::string_view front = node.queue.Front();
    const ssize_t n = RetryOnEintr([&] { return write(node.master, front.data(), front.size()); });
    if (n <= 0) return;
    node.delivered += std::uint64_t(n);
    node.queue.Pop(std::size_t(n));
  }
}

void Bus::Send(PtyNode& node, std::string_view bytes) {
  if (node.queue.empty()) {
    // Straight to the pty; only what it cannot take now is queued.
    const ssize_t n = RetryOnEintr([&] { return write(node.master, bytes.data(), bytes.size()); });
    if (n > 0) {
      node.delivered += std::uint64_t(n);
      bytes.remove_prefix(std::size_t(n));
    }
  }
  node.overrun += bytes.size() - node.queue.Push(bytes);
}

void Bus::Deliver(const std::string& bytes) {
  if (bytes.empty()) return;
  for (auto& node : nodes_)
    Send(*node, bytes);
}

void Bus::ReadBurst(std::size_t index, short revents, std::int64_t nowNs) {
  PtyNode& node = *nodes_[index];
  const ssize_t n = RetryOnEintr([&] { return read(node.master, buffer_.data(), buffer_.size()); });
  const bool hungUp = revents & (POLLHUP | POLLERR | POLLNVAL);
  if (n < 0 && errno == EAGAIN && !hungUp) return;
  if (n <= 0) {
    // Cannot happen while the bus holds the slave; stop watching rather than spin.
    std::fprintf(stderr, "rs485bus: node %d: %s\n", node.number,
                 n < 0 && errno != EAGAIN ? std::strerror(errno) : "hung up");
    dead_[index] = true;
    return;
  }
  const std::string_view burst(buffer_.data(), std::size_t(n));
  node.written += std::uint64_t(n);
  if (options_.stray) {
    const char stray = char(*options_.stray);
    log_.Burst(nowNs, "stray", {&stray, 1});
  }
  log_.Burst(nowNs, std::to_string(node.number), burst);
  wire_.Put(index, burst, nowNs);
}

void Bus::Run(int signalFd) {
  std::vector<pollfd> fds(nodes_.size() + 1);
  for (;;) {
    fds[0] = {signalFd, POLLIN, 0};
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      short events = 0;
      if (!dead_[i] && wire_.Backlog(i) < kMaxBacklog) events |= POLLIN;
      if (!dead_[i] && !nodes_[i]->queue.empty()) events |= POLLOUT;
      fds[i + 1] = {nodes_[i]->master, events, 0};
    }
    timespec limit{};
    timespec* timeout = nullptr;
    if (const std::int64_t next = wire_.NextByteNs(); next != Wire::kIdle) {
      const std::int64_t waitNs = std::max<std::int64_t>(0, next - NowNs());
      limit = {time_t(waitNs / 1'000'000'000), long(waitNs % 1'000'000'000)};
      timeout = &limit;
    }
    log_.Flush();
    if (ppoll(fds.data(), fds.size(), timeout, nullptr) < 0 && errno != EINTR) {
      std::perror("rs485bus: poll");
      return;
    }
    if (fds[0].revents != 0) return;
    const std::int64_t now = NowNs();
    // Bytes that crossed before these bursts were written go first.
    crossed_.clear();
    wire_.Take(now, crossed_);
    Deliver(crossed_);
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      const short revents = fds[i + 1].revents;
      if (revents & POLLOUT) Flush(*nodes_[i]);
      if (revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) ReadBurst(i, revents, now);
    }
    crossed_.clear();
    wire_.Take(now, crossed_);
    Deliver(crossed_);
  }
}
