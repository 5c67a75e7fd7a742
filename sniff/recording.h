#pragma once
// A headless recording: every port's recorder and where their packets go,
// run until stopped. Ports open first and files after, so a port that
// cannot open leaves no file behind. Stop may come from any thread (a
// signal's); the end takes what the ports read last and leaves every file whole.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sniff/capturefiles.h"
#include "sniff/portrecorder.h"
#include "sniff/sniffoptions.h"

class Recording {
 public:
  explicit Recording(const SniffOptions& options);
  ~Recording();

  // Opens every port; false with the reason in error.
  bool OpenPorts(std::string& error);
  // Then the first file, or the FIFO Wireshark reads (opened for writing).
  bool BeginFiles(std::string& error);
  bool BeginFifo(std::string& error);
  // Records until Stop, the duration's end, or a failure; then ends
  // receiving and writes what is left. False when a port or file failed,
  // with the reason in Failure().
  bool Run();
  void Stop();

  const std::string& Failure() const { return failure_; }
  // Whether the failure was Wireshark no longer reading the FIFO.
  bool ReaderGone() const { return readerGone_; }
  std::uint64_t Frames() const;
  const CaptureFiles& Files() const { return *files_; }

 private:
  bool WritePackets(std::string& packets);
  // When to take next without being told: the duration's end, a frame's
  // end on a quiet line, or more of a steady stream; never sooner than
  // kTakeEvery after the last take.
  std::optional<std::chrono::steady_clock::time_point> NextWake(
      bool tookReads, std::chrono::steady_clock::time_point lastTake) const;

  SniffOptions options_;
  std::vector<std::unique_ptr<PortRecorder>> recorders_;
  std::unique_ptr<CaptureFiles> files_;
  std::optional<std::chrono::steady_clock::time_point> end_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool waiting_ = false;
  std::string failure_;
  bool readerGone_ = false;
};

// The interface a device is recorded as: its name ("ttyUSB0") and its path.
PcapngInterface InterfaceOfDevice(const std::string& device);
