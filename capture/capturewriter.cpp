/*
 * Saves received bytes to a raw file and, when asked, frame lines to a text log and a pcapng file,
 * without making the caller wait for the disk. Write and WriteLine put data in two queues that
 * share one size limit, and a single thread in Run swaps them out and writes them. Start makes the
 * files and the thread; Stop lets the queues drain before it closes the files. What does not fit,
 * or comes after a write error, is counted as lost.
 */
#include "capture/capturewriter.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hextext/hextext.h"
#include "received/framestamp.h"

namespace {

std::tm LocalTime(std::chrono::system_clock::time_point t) {
  const time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

// Opens a new file for writing; -1 with errno when it exists or cannot be made.
int CreateNew(const std::string& path) {
  // O_EXCL makes the existence check and the creation one step, so an existing capture is never
  // overwritten.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

// Log text is written in pieces of about this size, not all of a long queue at once.
constexpr size_t kLogWriteBytes = 1u << 20;

}  // namespace

std::string CaptureBaseName(int port, std::chrono::system_clock::time_point start) {
  const std::tm t = LocalTime(start);
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0. Port 3 started at 14:05:09 gives a name that
  // begins with "port3-" and ends with "-140509".
  std::snprintf(text, sizeof text, "port%d-%04d%02d%02d-%02d%02d%02d", port, t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string CaptureLogLine(const Frame& frame, std::string_view bytes, bool continuation,
                           EchoMark echo, std::string_view decoded) {
  std::string line =
      continuation ? FrameTimeText(frame) + "     continued " : FrameStampText(frame);
  if (echo != EchoMark::None) line += echo == EchoMark::Same ? "echo " : "echo! ";
  line.reserve(line.size() + 4 * bytes.size() + 2);
  AppendHexDump(line, bytes);
  line += ' ';
  // Bytes outside 0x20 to 0x7E become a dot, so 41 0D shows as "A." and a received line feed
  // cannot split the log line.
  for (const char c : bytes)
    line += c >= 0x20 && c < 0x7F ? c : '.';
  if (!decoded.empty()) {
    line += " | ";
    line += decoded;
  }
  line += '\n';
  return line;
}

void AppendPcapngPacketOfLine(std::string& out, const CaptureLine& line,
                              std::uint32_t interfaceId) {
  const std::string comment = PcapngComment(line.continuation, line.echo, line.decoded);
  AppendPcapngPacket(out, {.bytes = line.bytes,
                           .monotonic = line.frame.monotonic,
                           .wall = line.frame.wall,
                           .interfaceId = interfaceId,
                           .outbound = line.echo != EchoMark::None,
                           .crcBad = line.crcBad,
                           .timingFlag = line.timingFlag,
                           .comment = comment,
                           .dissector = line.modbus ? kDissectorModbusRtu : kDissectorData});
}

CaptureWriter::CaptureWriter(size_t queueBytes) : queueBytes_(queueBytes) {}

CaptureWriter::~CaptureWriter() {
  Stop();
}

bool CaptureWriter::Start(const std::string& folder, const std::string& base, bool withLog,
                          std::string& error) {
  // An earlier capture ends here, even if the new one then fails to start.
  Stop();
  bool created = false;
  // Tries base, then base-2 up to base-999. Only EEXIST leads to the next number; any other error
  // ends the search.
  for (int n = 1; n < 1000 && !created; ++n) {
    std::string name = folder + "/" + base;
    if (n > 1) name.append(1, '-').append(std::to_string(n));
    created = CreateFiles(name, withLog, error);
    if (!created && errno != EEXIST) return false;
  }
  if (!created) {
    error = "create " + folder + "/" + base + ".bin: every name is taken";
    return false;
  }
  // Reset before the thread exists, so no lock is needed here.
  stop_ = false;
  error_.clear();
  failed_ = false;
  written_ = 0;
  lost_ = 0;
  lostLines_ = 0;
  thread_ = std::thread([this] { Run(); });
  return true;
}

bool CaptureWriter::CreateFiles(const std::string& name, bool withLog, std::string& error) {
  binPath_ = name + ".bin";
  logPath_ = withLog ? name + ".log" : "";
  pcapngPath_ = pcapngInterface_ ? name + ".pcapng" : "";
  binFd_ = CreateNew(binPath_);
  if (binFd_ < 0) {
    if (errno != EEXIST) error = "create " + binPath_ + ": " + std::strerror(errno);
    return false;
  }
  if (withLog && (logFd_ = CreateNew(logPath_)) < 0) {
    const int logError = errno;
    if (logError != EEXIST) error = "create " + logPath_ + ": " + std::strerror(logError);
    // The files just made go again: a name is taken when any of its files exists.
    RemoveFiles();
    // Start decides by errno whether to try another name, and the close and unlink in RemoveFiles
    // may change it.
    errno = logError;
    return false;
  }
  if (pcapngInterface_ && !pcapng_.Create(pcapngPath_, {*pcapngInterface_}, error)) {
    const int pcapngError = errno;
    RemoveFiles();
    errno = pcapngError;
    return false;
  }
  return true;
}

// Deletes only files this attempt opened: a log that already existed left logFd_ at -1 and stays
// on disk.
void CaptureWriter::RemoveFiles() {
  if (binFd_ >= 0) {
    ::close(binFd_);
    ::unlink(binPath_.c_str());
  }
  if (logFd_ >= 0) {
    ::close(logFd_);
    ::unlink(logPath_.c_str());
  }
  binFd_ = logFd_ = -1;
}

void CaptureWriter::Write(std::string_view bytes) {
  if (!Running() || bytes.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    // A piece is queued whole or not at all. With a limit of 100 and 90 waiting, 20 bytes are
    // lost, but a later 10 still fit.
    if (!failed_ && queue_.size() + lineBytes_ + bytes.size() <= queueBytes_) {
      queue_.append(bytes);
      bytes = {};
    }
  }
  if (!bytes.empty()) {
    lost_ += bytes.size();
    return;
  }
  wake_.notify_one();
}

void CaptureWriter::WriteLine(CaptureLine line) {
  if (!Running() || !TakesLines()) return;
  const size_t size = sizeof line + line.bytes.size() + line.decoded.size();
  {
    const std::lock_guard lock(mutex_);
    if (!failed_ && queue_.size() + lineBytes_ + size <= queueBytes_) {
      lines_.push_back(std::move(line));
      lineBytes_ += size;
    } else {
      ++lostLines_;
      return;
    }
  }
  wake_.notify_one();
}

void CaptureWriter::Stop() {
  if (!Running()) return;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  // The thread must end before the descriptors close, as it writes to them until both queues are
  // empty.
  thread_.join();
  ::close(binFd_);
  binFd_ = -1;
  if (logFd_ >= 0) ::close(logFd_);
  logFd_ = -1;
  pcapng_.Close();
}

std::string CaptureWriter::Error() const {
  const std::lock_guard lock(mutex_);
  return error_;
}

void CaptureWriter::Run() {
  std::string bytes;
  std::vector<CaptureLine> lines;
  for (;;) {
    bool stopping = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !queue_.empty() || !lines_.empty(); });
      // Swapping keeps the lock short: the disk writes below run without it, and the limit then
      // covers only what is queued after this.
      bytes.swap(queue_);
      lines.swap(lines_);
      lineBytes_ = 0;
      // True only when stop_ is set and this round took nothing, so data queued before Stop still
      // gets written.
      stopping = stop_ && bytes.empty() && lines.empty();
    }
    if (stopping) return;
    // After a failure the thread keeps emptying the queues and counting the loss until Stop.
    if (failed_) {
      lost_ += bytes.size();
      lostLines_ += lines.size();
    } else if (!bytes.empty() && !WriteAll(binFd_, bytes)) {
      lost_ += bytes.size();
      lostLines_ += lines.size();
    } else {
      written_ += bytes.size();
      WriteLines(lines);
    }
    bytes.clear();
    lines.clear();
  }
}

bool CaptureWriter::WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 is treated as a full disk; retrying it could loop forever.
    if (n <= 0) {
      Fail("write " + (fd == binFd_ ? binPath_ : logPath_), n < 0 ? errno : ENOSPC);
      return false;
    }
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

void CaptureWriter::WriteLines(const std::vector<CaptureLine>& lines) {
  std::string text, packets;
  for (size_t i = 0; i < lines.size(); ++i) {
    const CaptureLine& l = lines[i];
    if (logFd_ >= 0) text += CaptureLogLine(l.frame, l.bytes, l.continuation, l.echo, l.decoded);
    if (pcapng_.IsOpen()) AppendPcapngPacketOfLine(packets, l);
    // Flushes when both buffers together reach the limit, and at the last line so that nothing
    // stays behind.
    if (text.size() + packets.size() >= kLogWriteBytes || i + 1 == lines.size()) {
      if (!WriteMade(text, packets)) {
        lostLines_ += lines.size() - i - 1;
        return;
      }
    }
  }
}

bool CaptureWriter::WriteMade(std::string& text, std::string& packets) {
  if (!text.empty() && !WriteAll(logFd_, text)) return false;
  if (!packets.empty() && !pcapng_.Write(packets)) {
    Fail(pcapng_.Error());
    return false;
  }
  text.clear();
  packets.clear();
  return true;
}

void CaptureWriter::Fail(const std::string& what, int error) {
  Fail(what + ": " + std::strerror(error));
}

void CaptureWriter::Fail(const std::string& text) {
  {
    const std::lock_guard lock(mutex_);
    // The first error is kept, and OnFailure is not called again for later ones.
    if (!error_.empty()) return;
    error_ = text;
  }
  failed_ = true;
  // Runs on the writer thread with the mutex released, so the handler can call Error(). It must
  // not call Stop(), which would make the thread join itself.
  if (OnFailure) OnFailure();
}
