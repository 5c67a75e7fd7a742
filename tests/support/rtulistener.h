#pragma once
// Listens to a node of rs485bus as a window's receive thread does and hands
// its frames to a Modbus RTU monitor.

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "modbus/rtufeed.h"
#include "platform/serial/serialport_posix.h"
#include "received/frameindex.h"

// A node's reads, each stamped when it was taken, into the bytes and a
// Modbus monitor: the port opened as the link opens it, read as soon as it shows input.
class RtuListener {
 public:
  RtuListener(const std::string& device, int baud) : feed_(monitor_) {
    port_.Open(device);
    port_.SetLineSettings({uint32_t(baud)});
    fd_ = int(port_.InputHandle());
    bytes_.SetFrameGap(FrameGapFor(baud, 0));
    bytes_.SetByteTime(ByteTimeFor(baud));
    monitor_.SetBaudRate(baud);
    monitor_.SetReplyTimeout(std::chrono::milliseconds(300));
    thread_ = std::thread([this] { Listen(); });
  }
  ~RtuListener() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    const auto later = RtuClock::now() + std::chrono::seconds(2);
    feed_.Advance(bytes_, later);
    monitor_.Advance(later);
  }
  const RtuMonitor& monitor() const { return monitor_; }
  const ReceivedBytes& bytes() const { return bytes_; }

 private:
  void Listen() {
    char buffer[512];
    while (!stop_) {
      pollfd watch{fd_, POLLIN, 0};
      if (poll(&watch, 1, 5) <= 0) continue;
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) continue;
      const Arrival arrival = Arrival::Now();
      bytes_.Append(std::string_view(buffer, size_t(n)), arrival);
      feed_.TakeRead(bytes_, size_t(n), arrival);
    }
  }

  PosixSerialPort port_;
  int fd_ = -1;
  ReceivedBytes bytes_;
  RtuMonitor monitor_;
  RtuFeed feed_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};
