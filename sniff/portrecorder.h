#pragma once
// One port recorded headless: the port opened as the windows open theirs,
// its receive thread, the store's framing by the frame gap, the Modbus RTU
// decoding, and each frame as a pcapng packet once it has ended. A frame
// longer than kPacketBytes goes out in packets of that size as it grows, the
// later ones marked "continued", and so do bytes that join a frame after it
// was given out. The store keeps only the bytes not yet given out.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "capture/pcapng.h"
#include "com485/receivequeue.h"
#include "com485/receivethread.h"
#include "modbus/rtufeed.h"
#include "modbus/rtumonitor.h"
#include "platform/serial/serialport.h"
#include "received/receivedbytes.h"

struct RecorderSettings {
  std::string device;
  int baud = 9600;
  double frameGapMs = 0;  // 0: 3.5 characters (1.75 ms above 19200 baud)
  bool modbus = false;    // decode as Modbus RTU, and name its dissector
  std::uint32_t interfaceId = 0;
};

class PortRecorder {
 public:
  static constexpr size_t kPacketBytes = 4096;

  explicit PortRecorder(RecorderSettings settings);
  ~PortRecorder();  // Close
  PortRecorder(const PortRecorder&) = delete;
  PortRecorder& operator=(const PortRecorder&) = delete;

  // Opens the port raw 8N1 at the rate and starts receiving; false with the
  // reason in error ("/dev/ttyUSB0: ...").
  bool Open(std::string& error);
  // Ends receiving and closes the port; what was read stays to be taken.
  void Close();
  // Runs on the receive thread when reads wait and were not yet taken.
  void OnWaiting(std::function<void()> waiting) { queue_.OnWaiting = std::move(waiting); }

  // Takes the reads waiting and appends the packets of the frames that ended
  // by `now` (and the full packets of a long frame) to packets. True when it took reads.
  bool Take(std::string& packets, std::chrono::steady_clock::time_point now);
  // Appends every frame not yet given out, the newest too: at the end.
  void Flush(std::string& packets);
  // When the newest frame will have ended, if nothing more comes.
  std::optional<std::chrono::steady_clock::time_point> NextDeadline() const;

  // Whether the receive thread ended by itself (the device went away); the reason.
  bool Failed() const { return receiver_ && !receiver_->Running(); }
  std::string FailureText() const;
  std::uint64_t BytesReceived() const { return queue_.Total(); }
  std::uint64_t FramesWritten() const { return framesOut_; }
  const RecorderSettings& Settings() const { return settings_; }
  // Memory the store and the decoder hold, for the benchmarks.
  size_t MemoryBytes() const;

 private:
  // Gives out the frames the decoder has seen end, up to (not including) `end`.
  void GiveOut(size_t end, std::string& packets);
  // Gives out the newest frame's full packets while it grows past kPacketBytes,
  // and what joined it after it was given out.
  void GiveOutNewest(std::string& packets);
  // Packets of the frame's bytes from those not yet given out up to `until`.
  void GiveOutBytes(const Frame& frame, size_t index, size_t until, std::string& packets);
  void AppendPacket(std::string& packets, const Frame& frame, size_t from, size_t size,
                    bool continued, size_t index);
  Frame FrameAt(size_t index);
  // Lets the store go of the bytes of frames given out.
  void DropGivenOut();

  RecorderSettings settings_;
  std::unique_ptr<SerialPort> port_;
  ReceiveQueue queue_;
  std::unique_ptr<ReceiveThread> receiver_;
  mutable std::mutex failureMutex_;
  std::string failure_;

  ReceivedBytes store_;
  RtuMonitor monitor_;
  RtuFeed feed_{monitor_};
  std::optional<FrameIndex::Reader> reader_;
  size_t readerNext_ = 0;
  size_t givenOut_ = 0;    // frames given out whole
  size_t emittedEnd_ = 0;  // the bytes before it are in packets
  std::uint64_t framesOut_ = 0;
};
