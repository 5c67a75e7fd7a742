#pragma once
// Writes what a window receives to files, on a thread of its own: `.bin`
// with every byte as it came, and optionally `.log` with the lines its owner
// hands over (a frame's line once its frame has ended, see CaptureLogLine)
// and `.pcapng` with a packet for each of those lines, whether the .log is
// written or not. Write and WriteLine only copy into a bounded queue and
// never wait for the disk; what does not fit is counted, never dropped silently.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "capture/pcapng.h"
#include "received/arrival.h"
#include "received/frameindex.h"

// "port3-20261216-101500": the port and the local start time.
std::string CaptureBaseName(int port, std::chrono::system_clock::time_point start);
// One line of the log: "10:15:00.123 +   12.345 ms 4B 69 0D  Ki." with the
// frame's stamp as the views show it (FrameStampText), the hex dump and the
// bytes as text (printable ASCII as it is, others as '.'). A continuation
// line has "continued" in place of the gap; the link's own echo has "echo"
// after the gap ("echo!" when it differed from what was sent). A decoded
// line, when given, ends it after " | ".
std::string CaptureLogLine(const Frame& frame, std::string_view bytes, bool continuation = false,
                           EchoMark echo = EchoMark::None, std::string_view decoded = {});

// What CaptureLogLine makes a line of.
struct CaptureLine {
  Frame frame;
  std::string bytes;
  bool continuation = false;
  EchoMark echo = EchoMark::None;
  std::string decoded;
  // What the decoding said of the frame, for its pcapng packet: decoded as
  // Modbus RTU (the packet names that dissector), its CRC bad, its gaps wrong.
  bool modbus = false;
  bool crcBad = false;
  bool timingFlag = false;
};

// The line's pcapng packet on interface `interfaceId`, appended to out.
void AppendPcapngPacketOfLine(std::string& out, const CaptureLine& line,
                              std::uint32_t interfaceId = 0);

// Where a capture's lines go, in order: a capture's files, or a recorder
// that writes them its own way.
class CaptureLineSink {
 public:
  virtual ~CaptureLineSink() = default;
  virtual void WriteLine(CaptureLine line) = 0;
};

class CaptureWriter : public CaptureLineSink {
 public:
  static constexpr size_t kDefaultQueueBytes = 32u << 20;
  // The most bytes of a frame on one log line.
  static constexpr size_t kLogLineBytes = 4096;

  explicit CaptureWriter(size_t queueBytes = kDefaultQueueBytes);
  ~CaptureWriter() override;  // Stop
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  // Whether Start writes base.pcapng too, with this interface; none: no.
  void SetPcapng(std::optional<PcapngInterface> interface) {
    pcapngInterface_ = std::move(interface);
  }
  // Creates folder/base.bin (and .log when withLog, .pcapng when set), never
  // replacing a file: base-2, base-3, ... when any name is taken; then starts
  // the thread. False with the system's words in error.
  bool Start(const std::string& folder, const std::string& base, bool withLog, std::string& error);
  // Queues the bytes of one read for the .bin; when the queue is full they
  // are counted as lost.
  void Write(std::string_view bytes);
  // Queues a line for the .log and the .pcapng (none without either); one the
  // queue cannot hold is counted in LostLines.
  void WriteLine(CaptureLine line) override;
  // Writes what is queued, closes the files and ends the thread.
  void Stop();

  bool Running() const { return thread_.joinable(); }
  const std::string& BinPath() const { return binPath_; }
  const std::string& LogPath() const { return logPath_; }
  const std::string& PcapngPath() const { return pcapngPath_; }
  // Bytes of the .bin on disk so far.
  std::uint64_t Written() const { return written_; }
  // Bytes that never reached the .bin: the queue was full, or writing failed.
  std::uint64_t Lost() const { return lost_; }
  // Lines that never reached the .log or the .pcapng.
  std::uint64_t LostLines() const { return lostLines_; }
  bool WithLog() const { return logFd_ >= 0; }
  bool WithPcapng() const { return pcapng_.IsOpen(); }
  // Whether WriteLine's lines go anywhere.
  bool TakesLines() const { return WithLog() || WithPcapng(); }
  // The first write failure, in the system's words; empty while none.
  std::string Error() const;
  // Run on the writer thread when writing fails.
  std::function<void()> OnFailure;

 private:
  // Creates the files of one name; false when one of them exists (errno EEXIST) or fails.
  bool CreateFiles(const std::string& name, bool withLog, std::string& error);
  // Closes and removes the files just made.
  void RemoveFiles();
  void Run();
  bool WriteAll(int fd, std::string_view bytes);
  void WriteLines(const std::vector<CaptureLine>& lines);
  // Writes the log text and pcapng blocks made so far, and empties them.
  bool WriteMade(std::string& text, std::string& packets);
  void Fail(const std::string& what, int error);
  void Fail(const std::string& text);

  const size_t queueBytes_;
  int binFd_ = -1;
  int logFd_ = -1;
  PcapngFile pcapng_;
  std::optional<PcapngInterface> pcapngInterface_;
  std::string binPath_, logPath_, pcapngPath_;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::string queue_;
  std::vector<CaptureLine> lines_;
  size_t lineBytes_ = 0;  // queued in lines_
  bool stop_ = false;
  std::string error_;

  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> lost_{0};
  std::atomic<std::uint64_t> lostLines_{0};
  std::atomic<bool> failed_{false};
};
