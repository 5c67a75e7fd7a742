/*
 * Joins several pseudo-terminals into one simulated serial bus: what one node writes passes over a
 * wire model and is then delivered to the nodes. Open creates the nodes, and Run then serves them
 * all from a single poll loop on one thread. A burst goes from ReadBurst into the wire, comes out
 * through DeliverCrossed when its time has come, and reaches each pty by Send, with a queue per
 * node for what the pty cannot take yet. Command lines unplug and plug nodes while the loop runs.
 * A node's index is the same in nodes_, dead_, hearsItself_ and the wire, so nodes are never
 * removed from the list, only closed.
 */
#include "bus.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "platform/serial/bushint.h"
#include "platform/serial/eintr_posix.h"

namespace {

// How many bytes of one node may wait for a paced wire before the bus stops
// reading that node: the writer then waits, as it would for a real UART.
constexpr std::size_t kMaxBacklog = 4096;
// The most one read takes. The backlog is checked before reading, so it can pass kMaxBacklog by
// one read: 4095 waiting plus 65536 read makes 69631.
constexpr std::size_t kReadBytes = 64 * 1024;

// The monotonic clock does not jump when the wall clock is set, so wire timing and poll timeouts
// hold. 2 s and 5 ns give 2000000005.
std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

WireConfig WireConfigOf(const BusOptions& options) {
  return {options.baud, options.dropEvery, options.stray, options.collisions};
}

}  // namespace

// dead_ and the wire are sized from the options here, while nodes_ stays empty until Open fills it
// in the same order.
Bus::Bus(const BusOptions& options)
    : options_(options),
      dead_(options.nodes.size(), false),
      wire_(WireConfigOf(options), options.nodes.size()),
      buffer_(kReadBytes) {}

Bus::~Bus() {
  Close();
}

void Bus::Close() {
  RemoveBusHint();
  for (auto& node : nodes_)
    CloseNode(*node);
}

// Writes the whole list anew, with plugged nodes only, so it must be called after each change of a
// node's master. A failure is not fatal and is told once, not at every plug.
void Bus::LeaveHint() {
  std::vector<BusNodeHint> hints;
  for (const auto& node : nodes_)
    if (node->master >= 0) hints.push_back({node->number, node->link, node->device});
  if (!WriteBusHint(hints) && !hintWarned_) {
    std::fprintf(stderr,
                 "rs485bus: cannot write a hint in %s: port lists will not show the nodes\n",
                 BusHintFolder().c_str());
    hintWarned_ = true;
  }
}

// On failure the nodes opened so far stay in nodes_, and Close, which the destructor calls, closes
// them.
bool Bus::Open(std::string& error) {
  if (!options_.logFile.empty() && !log_.Open(options_.logFile, error)) return false;
  for (int number : options_.nodes) {
    nodes_.push_back(std::make_unique<PtyNode>(options_.rxBuffer));
    nodes_.back()->number = number;
    if (!OpenNode(*nodes_.back(), options_.dir, error)) return false;
    hearsItself_.push_back(std::find(options_.noEcho.begin(), options_.noEcho.end(), number) ==
                           options_.noEcho.end());
  }
  LeaveHint();
  return true;
}

std::string Bus::Nodes() const {
  std::string text;
  for (const auto& node : nodes_)
    text += "node " + std::to_string(node->number) + ' ' + node->link + ' ' + node->device + '\n';
  return text;
}

// Delivered counts what the pty accepted, not what a client has read; bytes still queued are in
// neither delivered nor overrun.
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
    // The pty takes no more now; the rest stays queued in order, and Run asks for POLLOUT until it
    // is gone.
    if (n <= 0) return;
    node.delivered += std::uint64_t(n);
    node.queue.Pop(std::size_t(n));
  }
}

void Bus::Send(PtyNode& node, std::string_view bytes) {
  if (node.master < 0) return;  // unplugged: nothing reaches it
  // A direct write is allowed only with an empty queue, or new bytes would overtake the waiting
  // ones.
  if (node.queue.empty()) {
    // Straight to the pty; only what it cannot take now is queued.
    const ssize_t n = RetryOnEintr([&] { return write(node.master, bytes.data(), bytes.size()); });
    if (n > 0) {
      node.delivered += std::uint64_t(n);
      bytes.remove_prefix(std::size_t(n));
    }
  }
  // Push tells how many bytes it took, and the rest are lost. Of 100 bytes, with 60 taken by the
  // pty and 30 by the queue, delivered grows by 60 and overrun by 10.
  node.overrun += bytes.size() - node.queue.Push(bytes);
}

// writers[k] is the index of the node that wrote bytes[k], so both must be equally long. With
// "abc" written by 0, 1, 0, a node 0 that does not hear itself gets only "b", while one that does
// gets all three.
void Bus::Deliver(const std::string& bytes, const std::vector<std::int32_t>& writers) {
  if (bytes.empty()) return;
  std::string heard;
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (hearsItself_[i]) {
      Send(*nodes_[i], bytes);
      continue;
    }
    heard.clear();
    for (std::size_t k = 0; k < bytes.size(); ++k)
      if (writers[k] != std::int32_t(i)) heard += bytes[k];
    if (!heard.empty()) Send(*nodes_[i], heard);
  }
}

void Bus::DeliverCrossed(std::int64_t nowNs) {
  crossed_.clear();
  writers_.clear();
  wire_.Take(nowNs, crossed_, writers_);
  Deliver(crossed_, writers_);
}

void Bus::ReadBurst(std::size_t index, short revents, std::int64_t nowNs) {
  PtyNode& node = *nodes_[index];
  const ssize_t n = RetryOnEintr([&] { return read(node.master, buffer_.data(), buffer_.size()); });
  // A hangup is noted apart from the read result, because EAGAIN alone only means there is nothing
  // to read yet.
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
  // Only the log entry is made here; the wire got the same option through its configuration and is
  // handed the burst alone.
  if (options_.stray) {
    const char stray = char(*options_.stray);
    log_.Burst(nowNs, "stray", {&stray, 1});
  }
  log_.Burst(nowNs, std::to_string(node.number), burst);
  wire_.Put(index, burst, nowNs);
}

// Returns nodes_.size() when no node has the number, which Command checks before using the index.
std::size_t Bus::IndexOf(int number) const {
  std::size_t index = 0;
  while (index < nodes_.size() && nodes_[index]->number != number)
    ++index;
  return index;
}

std::string Bus::Unplug(std::size_t index) {
  PtyNode& node = *nodes_[index];
  const std::string number = std::to_string(node.number);
  if (node.master < 0) return "error: node " + number + " is unplugged already";
  // Closing the master hangs up a client that holds the node open.
  CloseNode(node);
  // Drops what was still waiting, so a client that opens the node after a later plug does not get
  // old bytes.
  node.queue.Pop(node.queue.size());
  LeaveHint();
  return "unplugged " + number;
}

std::string Bus::Plug(std::size_t index) {
  PtyNode& node = *nodes_[index];
  const std::string number = std::to_string(node.number);
  if (node.master >= 0) return "error: node " + number + " is plugged already";
  std::string error;
  if (!OpenNode(node, options_.dir, error)) {
    // Clears up a half-opened node, so that it counts as unplugged and plug can be tried again.
    CloseNode(node);
    return "error: plug " + number + ": " + error;
  }
  // Lets Run ask for input again from a node that had hung up before it was unplugged.
  dead_[index] = false;
  LeaveHint();
  return "plugged " + number + ' ' + node.link + ' ' + node.device;
}

std::string Bus::Command(std::string_view line) {
  std::string error;
  const auto command = ParseBusCommand(line, error);
  if (!command) return "error: " + error;
  const std::size_t index = IndexOf(command->node);
  if (index == nodes_.size()) return "error: no node " + std::to_string(command->node);
  return command->kind == BusCommand::Unplug ? Unplug(index) : Plug(index);
}

// Returns false at end of input or on a read error, after which Run stops watching the descriptor.
// A read may end in the middle of a line; that part waits in commandLine_ for the next read.
bool Bus::ReadCommands(int commandFd) {
  char buffer[512];
  const ssize_t n = RetryOnEintr([&] { return read(commandFd, buffer, sizeof buffer); });
  if (n < 0 && errno == EAGAIN) return true;
  if (n <= 0) return false;
  commandLine_.append(buffer, std::size_t(n));
  std::string line;
  while (TakeLine(commandLine_, line)) {
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::printf("%s\n", Command(line).c_str());
  }
  // Output to a pipe is buffered, so without this the replies would not reach a waiting program at
  // once.
  std::fflush(stdout);
  return true;
}

// Runs until the signal descriptor reports something or poll fails. The first two poll entries are
// the signal and command descriptors, so node i is at i + 2.
void Bus::Run(int signalFd, int commandFd) {
  constexpr std::size_t kFirstNode = 2;
  std::vector<pollfd> fds(nodes_.size() + kFirstNode);
  for (;;) {
    fds[0] = {signalFd, POLLIN, 0};
    fds[1] = {commandFd, POLLIN, 0};  // a negative descriptor is left out
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      short events = 0;
      if (!dead_[i] && wire_.Backlog(i) < kMaxBacklog) events |= POLLIN;
      // Asked for only while bytes wait: a pty is writable most of the time, and poll would
      // otherwise return at once each round.
      if (!dead_[i] && !nodes_[i]->queue.empty()) events |= POLLOUT;
      fds[i + kFirstNode] = {nodes_[i]->master, events, 0};
    }
    timespec limit{};
    timespec* timeout = nullptr;
    if (const std::int64_t next = wire_.NextByteNs(); next != Wire::kIdle) {
      // A byte already due gives a zero wait, as ppoll refuses a negative one. 1.5 s becomes 1 s
      // and 500000000 ns. With an idle wire there is no timeout.
      const std::int64_t waitNs = std::max<std::int64_t>(0, next - NowNs());
      limit = {time_t(waitNs / 1'000'000'000), long(waitNs % 1'000'000'000)};
      timeout = &limit;
    }
    // Flushed before sleeping, so the log is up to date however long the bus stays quiet.
    log_.Flush();
    // After EINTR the revents are still the zeros set above, so the round only delivers what has
    // crossed.
    if (ppoll(fds.data(), fds.size(), timeout, nullptr) < 0 && errno != EINTR) {
      std::perror("rs485bus: poll");
      return;
    }
    if (fds[0].revents != 0) return;
    const std::int64_t now = NowNs();
    // Bytes that crossed before these bursts were written go first.
    DeliverCrossed(now);
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      const short revents = fds[i + kFirstNode].revents;
      if (revents & POLLOUT) Flush(*nodes_[i]);
      if (revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) ReadBurst(i, revents, now);
    }
    // Sends out in this same round whatever of the new bursts is already due at now.
    DeliverCrossed(now);
    // Commands last: a node they unplug or plug is not in this round's poll.
    if (fds[1].revents != 0 && !ReadCommands(commandFd)) commandFd = -1;
  }
}
