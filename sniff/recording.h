#pragma once
// A headless recording: every port's recorder and where their packets go,
// run until stopped. Ports open first and files after, so a port that
// cannot open leaves no file behind. Reads are taken at most every
// kTakeEvery while they keep coming (they are stamped already), and what the
// ports give out is written in one go per turn of the event loop. Stop may
// come from any thread (a signal's); the end takes what the ports read last
// and leaves every file whole.

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <memory>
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
  // Records until Stop, the duration's end, or a failure, on this thread's
  // event loop (a QCoreApplication's); then ends receiving and writes what
  // is left. False when a port or file failed, with the reason in Failure().
  bool Run();
  void Stop();

  const std::string& Failure() const { return failure_; }
  // Whether the failure was Wireshark no longer reading the FIFO.
  bool ReaderGone() const { return readerGone_; }
  const CaptureFiles& Files() const { return *files_; }

 private:
  // Reads wait: they are taken now, or kTakeEvery after the last take.
  void TakeSoon();
  // Takes every port's reads; comes back by itself while reads keep coming.
  void TakeAll();
  // Writes the packets waiting; false when the file failed.
  bool WritePackets();
  void End(std::string failure = {});

  SniffOptions options_;
  std::vector<std::unique_ptr<PortRecorder>> recorders_;
  std::unique_ptr<CaptureFiles> files_;
  QEventLoop loop_;
  QTimer take_;
  QTimer write_;
  QTimer duration_;
  std::chrono::steady_clock::time_point lastTake_{};
  std::atomic<bool> stopped_{false};
  bool failed_ = false;
  std::string failure_;
  bool readerGone_ = false;
  std::string packets_;
};

// The interface a device is recorded as: its name ("ttyUSB0") and its path.
PcapngInterface InterfaceOfDevice(const std::string& device);
