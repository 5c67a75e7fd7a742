#pragma once
// Writes what a window receives to files, on a thread of its own: `.bin`
// with every byte as it came, and optionally `.log` with one line per frame
// (arrival time, gap, hex, text), framed by the views' idle-gap rule and
// apart from the link's own echo. A frame
// is logged when the next one starts or the capture stops; one longer than
// kLogLineBytes goes on further lines marked "continued". Write only copies
// into a bounded queue and never waits for the disk; what does not fit is
// counted, never dropped silently. Given a pcapng interface, it also writes
// .pcapng: a packet for each log line, whether the .log is written or not.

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
#include "modbus/rtumonitor.h"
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

class CaptureWriter {
 public:
  static constexpr size_t kDefaultQueueBytes = 32u << 20;
  // The most bytes of a frame on one log line.
  static constexpr size_t kLogLineBytes = 4096;

  explicit CaptureWriter(size_t queueBytes = kDefaultQueueBytes);
  ~CaptureWriter();  // Stop
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  // Whether Start writes base.pcapng too, with this interface; none: no.
  void SetPcapng(std::optional<PcapngInterface> interface) {
    pcapngInterface_ = std::move(interface);
  }
  // Creates folder/base.bin (and .log when withLog, .pcapng when set), never
  // replacing a file: base-2, base-3, ... when any name is taken; then starts the thread.
  // False with the system's words in error.
  bool Start(const std::string& folder, const std::string& base, bool withLog, std::string& error);
  // The frame gap and byte time the log frames by, for the reads written from now on.
  void SetFraming(std::chrono::microseconds gap, std::chrono::microseconds byteTime);
  // Whether the log line of each frame that starts from now on ends with its
  // Modbus RTU decoding, for a line of `baud`.
  void SetModbusDecoding(bool on, int baud) { framing_.modbusBaud = on ? baud : 0; }
  // Queues the bytes of one read; when the queue is full they are counted as
  // lost. With a log, each read's stamp counts against the queue's size too.
  void Write(std::string_view bytes, const Arrival& arrival, EchoMark echo = EchoMark::None);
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
  // The first write failure, in the system's words; empty while none.
  std::string Error() const;
  // Run on the writer thread when writing fails.
  std::function<void()> OnFailure;

 private:
  struct Framing {
    std::chrono::microseconds gap{1750};
    std::chrono::microseconds byteTime{0};
    int modbusBaud = 0;  // 0: no decoding
  };
  struct Piece {
    size_t end;  // offset in the queue just past its bytes
    Arrival arrival;
    Framing framing;
    EchoMark echo;
  };
  // The frame being logged: its stamp, and its bytes not yet on a line.
  struct LogFrame {
    Frame frame;
    int modbusBaud = 0;
    std::chrono::steady_clock::time_point lastRead;
    std::string bytes;
    bool continued = false;
    EchoMark echo = EchoMark::None;
  };
  // What framing the reads makes: log text and pcapng blocks.
  struct Framed {
    std::string text;
    std::string packets;
  };
  // Creates the files of one name; false when one of them exists (errno EEXIST) or fails.
  bool CreateFiles(const std::string& name, bool withLog, std::string& error);
  void CloseFiles();
  bool WritesFrames() const { return logFd_ >= 0 || pcapng_.IsOpen(); }
  void Run();
  bool WriteAll(int fd, std::string_view bytes);
  void WriteLog(const std::string& bytes, const std::vector<Piece>& pieces);
  void WriteFramed(Framed& framed);
  // Adds the read to the log's frames, appending the lines it completes.
  void LogRead(std::string_view read, const Piece& piece, Framed& out);
  // Appends the open frame's last line, if any.
  void EndLogFrame(Framed& out);
  // One line of a frame: to the log, and as a packet to the pcapng.
  void AddLine(Framed& out, const LogFrame& frame, std::string_view bytes, bool continued,
               std::string_view decoded = {}, uint16_t rtuFlags = 0);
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
  std::vector<Piece> pieces_;
  bool stop_ = false;
  std::string error_;

  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> lost_{0};
  std::atomic<bool> failed_{false};
  RtuMonitor logMonitor_;             // writer thread only
  Framing framing_;                   // window thread only
  std::optional<LogFrame> logFrame_;  // writer thread only
};
