#pragma once
// A pseudo-terminal pair for serial tests: the test drives the master end,
// the port under test opens the slave by its path.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "platform/serial/serialport.h"

class PtyPair {
 public:
  PtyPair() {
    int slave = -1;
    char name[128] = {};
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
    slave_ = slave;
    path_ = name;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPair() {
    CloseMaster();
    if (slave_ >= 0) close(slave_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& path() const { return path_; }
  int master() const { return master_; }
  // A descriptor of the slave held by the test, to inspect its settings.
  int slave() const { return slave_; }
  // Makes the peer vanish, as an unplugged device does.
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  bool Send(std::string_view bytes) const {
    return write(master_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  }
  // Fills the pty from the slave's side until it takes no more bytes, as a
  // peer that stops reading leaves it: a port's next write times out.
  void Fill() const {
    const int flags = fcntl(slave_, F_GETFL);
    fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
    const std::string chunk(4096, 'f');
    // The pty moves bytes on to the master asynchronously: fill until a
    // pause frees no more room.
    for (bool tookSome = true; tookSome; usleep(20'000)) {
      tookSome = false;
      for (std::size_t size : {chunk.size(), std::size_t(1)})
        while (write(slave_, chunk.data(), size) > 0)
          tookSome = true;
    }
    fcntl(slave_, F_SETFL, flags);
  }
  // What the port wrote, as far as it arrives within the time limit.
  std::string Receive(std::size_t count, int timeoutMs = 2000) const {
    std::string got;
    char buffer[4096];
    while (got.size() < count) {
      pollfd entry{master_, POLLIN, 0};
      if (poll(&entry, 1, timeoutMs) <= 0) break;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, std::size_t(n));
    }
    return got;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// The time-outs the link sets on every port it opens.
inline SerialTimeouts LinkTimeouts() {
  return {100, 20, 500, 20, 500};
}

// Waits until the port reports count bytes waiting (the pty hands bytes over
// asynchronously); gives the count last seen.
inline std::size_t WaitForWaiting(SerialPort& port, std::size_t count) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::size_t waiting = 0;
  while (port.BytesWaiting(waiting) && waiting < count && std::chrono::steady_clock::now() < end)
    usleep(1000);
  return waiting;
}
