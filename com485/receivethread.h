#pragma once
// A link's receive thread: sleeps until its port has bytes, reads everything
// that waits and stamps each read at once, and pushes the reads into the
// link's queue, whatever the window is doing. It runs at the highest
// priority the process may give it. It ends with its port: Stop
// before the port closes; after a failure (hang-up) it ends by itself.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "com485/receivequeue.h"
#include "platform/serial/inputwatch.h"
#include "platform/serial/serialport.h"

class ReceiveThread {
 public:
  // The most one read takes; a read that fills it leaves more waiting.
  static constexpr std::size_t kReadBytes = 64 * 1024;

  // Starts reading port (open) into queue; its reads are of the rate baud.
  // onFailure runs on the thread, as its last act, when the port failed.
  ReceiveThread(SerialPort& port, ReceiveQueue& queue, int baud,
                std::function<void(const SerialStatus&)> onFailure);
  ~ReceiveThread();  // Stop
  ReceiveThread(const ReceiveThread&) = delete;
  ReceiveThread& operator=(const ReceiveThread&) = delete;

  // On the calling thread: reads everything that waits now into the queue,
  // after (never amid) a read of the thread.
  SerialStatus ReadNow();
  // Ends the thread and waits for it.
  void Stop();
  // Whether the thread still reads (it ends by itself when the port fails).
  bool Running() const { return running_; }

 private:
  void Run();

  SerialPort& port_;
  ReceiveQueue& queue_;
  const int baud_;
  std::function<void(const SerialStatus&)> onFailure_;
  std::unique_ptr<InputWatch> watch_;
  std::mutex readMutex_;
  std::string buffer_;  // under readMutex_
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{true};
  std::thread thread_;
};
