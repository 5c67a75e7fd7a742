#pragma once
// One port recorded headless: the port opened as the windows open theirs,
// its receive thread, and the windows' one path for received bytes (an
// Intake: the store framing by the frame gap, the Modbus RTU decoding, and
// the capture's lines, each with what the decoding says of its frame). Each
// line becomes a pcapng packet on the port's interface, as the window's
// capture writes it; the packets wait here for the recording to write them.
// Runs on a thread with an event loop (the intake's timers judge when a
// frame has ended).

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "capture/capturewriter.h"
#include "com485/receivequeue.h"
#include "com485/receivethread.h"
#include "intake/intake.h"
#include "platform/serial/serialport.h"

struct RecorderSettings {
  std::string device;
  int baud = 9600;
  double frameGapMs = 0;  // 0: 3.5 characters (1.75 ms above 19200 baud)
  bool modbus = false;    // decode as Modbus RTU, and name its dissector
  std::uint32_t interfaceId = 0;
};

class PortRecorder : private CaptureLineSink {
 public:
  // The store keeps this much of the newest bytes: what framing and
  // decoding still need; the lines hold their own bytes.
  static constexpr size_t kHistoryBytes = ReceivedBytes::kChunkBytes;

  explicit PortRecorder(RecorderSettings settings);
  ~PortRecorder() override;  // Close
  PortRecorder(const PortRecorder&) = delete;
  PortRecorder& operator=(const PortRecorder&) = delete;

  // Opens the port raw 8N1 at the rate and starts receiving; false with the
  // reason in error ("/dev/ttyUSB0: ...").
  bool Open(std::string& error);
  // Ends receiving and closes the port; what was read stays to be taken.
  void Close();
  // Runs on the receive thread when reads wait and were not yet taken (see
  // ReceiveQueue::Take: a taker that found reads comes back by itself).
  void OnWaiting(std::function<void()> waiting) { queue_.OnWaiting = std::move(waiting); }
  // Runs when packets wait to be written.
  std::function<void()> OnPackets;

  // Takes the reads waiting through the intake. True when it took reads.
  bool Take();
  // After Close: takes the last reads; the newest frame has ended, and
  // every line goes out.
  void Finish();
  // Appends the packets made since the last call to out.
  void MovePackets(std::string& out);

  // Whether the receive thread ended by itself (the device went away); the reason.
  bool Failed() const { return receiver_ && !receiver_->Running(); }
  std::string FailureText() const;

 private:
  void WriteLine(CaptureLine line) override;

  RecorderSettings settings_;
  std::unique_ptr<SerialPort> port_;
  ReceiveQueue queue_;
  std::unique_ptr<ReceiveThread> receiver_;
  mutable std::mutex failureMutex_;
  std::string failure_;
  Intake intake_;
  std::string packets_;
};
