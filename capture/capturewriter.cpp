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
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

// Log text is written in pieces of about this size, not all of a long queue at once.
constexpr size_t kLogWriteBytes = 1u << 20;

// From one time to a later one, counted as the frame index counts: in whole microseconds.
std::chrono::microseconds MicrosBetween(std::chrono::steady_clock::time_point from,
                                        std::chrono::steady_clock::time_point to) {
  using std::chrono::duration_cast;
  using std::chrono::microseconds;
  return duration_cast<microseconds>(to.time_since_epoch()) -
         duration_cast<microseconds>(from.time_since_epoch());
}

}  // namespace

std::string CaptureBaseName(int port, std::chrono::system_clock::time_point start) {
  const std::tm t = LocalTime(start);
  char text[64];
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
  for (const char c : bytes)
    line += c >= 0x20 && c < 0x7F ? c : '.';
  if (!decoded.empty()) {
    line += " | ";
    line += decoded;
  }
  line += '\n';
  return line;
}

CaptureWriter::CaptureWriter(size_t queueBytes) : queueBytes_(queueBytes) {}

CaptureWriter::~CaptureWriter() {
  Stop();
}

bool CaptureWriter::Start(const std::string& folder, const std::string& base, bool withLog,
                          std::string& error) {
  Stop();
  bool created = false;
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
  stop_ = false;
  error_.clear();
  failed_ = false;
  written_ = 0;
  lost_ = 0;
  logFrame_.reset();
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
    CloseFiles();
    errno = logError;
    return false;
  }
  if (pcapngInterface_ && !pcapng_.Create(pcapngPath_, {*pcapngInterface_}, error)) {
    const int pcapngError = errno;
    CloseFiles();
    errno = pcapngError;
    return false;
  }
  return true;
}

void CaptureWriter::CloseFiles() {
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

void CaptureWriter::SetFraming(std::chrono::microseconds gap, std::chrono::microseconds byteTime) {
  framing_.gap = gap;
  framing_.byteTime = byteTime;
}

void CaptureWriter::Write(std::string_view bytes, const Arrival& arrival, EchoMark echo) {
  if (!Running() || bytes.empty()) return;
  const size_t stampBytes = WritesFrames() ? sizeof(Piece) : 0;
  {
    const std::lock_guard lock(mutex_);
    const size_t queued = queue_.size() + pieces_.size() * stampBytes;
    if (!failed_ && queued + bytes.size() + stampBytes <= queueBytes_) {
      queue_.append(bytes);
      if (stampBytes) pieces_.push_back({queue_.size(), arrival, framing_, echo});
      bytes = {};
    }
  }
  if (!bytes.empty()) {
    lost_ += bytes.size();
    return;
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
  std::vector<Piece> pieces;
  for (;;) {
    bool stopping = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      bytes.swap(queue_);
      pieces.swap(pieces_);
      stopping = stop_ && bytes.empty();
    }
    if (stopping) {
      if (WritesFrames() && !failed_) {
        Framed framed;
        EndLogFrame(framed);
        WriteFramed(framed);
      }
      return;
    }
    if (failed_) {
      lost_ += bytes.size();
    } else if (WriteAll(binFd_, bytes)) {
      written_ += bytes.size();
      if (WritesFrames()) WriteLog(bytes, pieces);
    } else {
      lost_ += bytes.size();
    }
    bytes.clear();
    pieces.clear();
  }
}

bool CaptureWriter::WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail("write " + (fd == binFd_ ? binPath_ : logPath_), n < 0 ? errno : ENOSPC);
      return false;
    }
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

void CaptureWriter::WriteLog(const std::string& bytes, const std::vector<Piece>& pieces) {
  Framed framed;
  size_t start = 0;
  for (const Piece& piece : pieces) {
    LogRead(std::string_view(bytes).substr(start, piece.end - start), piece, framed);
    start = piece.end;
    if (framed.text.size() + framed.packets.size() >= kLogWriteBytes) {
      WriteFramed(framed);
      if (failed_) return;
    }
  }
  WriteFramed(framed);
}

void CaptureWriter::WriteFramed(Framed& framed) {
  if (logFd_ >= 0 && !framed.text.empty()) WriteAll(logFd_, framed.text);
  if (pcapng_.IsOpen() && !framed.packets.empty() && !failed_ && !pcapng_.Write(framed.packets))
    Fail(pcapng_.Error());
  framed.text.clear();
  framed.packets.clear();
}

void CaptureWriter::LogRead(std::string_view read, const Piece& piece, Framed& out) {
  const auto now = piece.arrival.monotonic;
  std::optional<std::chrono::microseconds> gap;
  bool newFrame = !logFrame_;
  if (logFrame_) {
    const std::chrono::microseconds since = MicrosBetween(logFrame_->lastRead, now);
    if (!piece.arrival.continued)
      gap = GapBeforeFrame(since, read.size(), piece.framing.byteTime, piece.framing.gap);
    // The link's own echo is a frame of its own, whatever the gap.
    if (!gap && piece.echo != logFrame_->echo) gap = std::max(std::chrono::microseconds(1), since);
    newFrame = gap.has_value();
  }
  if (newFrame) {
    EndLogFrame(out);
    logFrame_.emplace();
    logFrame_->frame = {.monotonic = now, .wall = piece.arrival.wall, .gap = gap};
    logFrame_->modbusBaud = piece.framing.modbusBaud;
    logFrame_->lastRead = now;
    logFrame_->echo = piece.echo;
  }
  LogFrame& open = *logFrame_;
  open.lastRead = std::max(open.lastRead, now);
  open.bytes.append(read);
  size_t done = 0;
  for (; open.bytes.size() - done >= kLogLineBytes; done += kLogLineBytes) {
    AddLine(out, open, std::string_view(open.bytes).substr(done, kLogLineBytes), open.continued);
    open.continued = true;
  }
  open.bytes.erase(0, done);
}

void CaptureWriter::EndLogFrame(Framed& out) {
  if (logFrame_ && !logFrame_->bytes.empty()) {
    const LogFrame& f = *logFrame_;
    std::string decoded;
    uint16_t flags = 0;
    if (f.modbusBaud && !f.continued) {
      logMonitor_.SetBaudRate(f.modbusBaud);
      logMonitor_.TakeFrame({f.bytes, f.frame.monotonic, f.lastRead, f.frame.gap, {}});
      const RtuNote note = logMonitor_.NoteOf(logMonitor_.Frames() - 1);
      decoded = RtuLineOf(f.bytes, note);
      flags = note.flags;
    }
    AddLine(out, f, f.bytes, f.continued, decoded, flags);
  }
  logFrame_.reset();
}

void CaptureWriter::AddLine(Framed& out, const LogFrame& frame, std::string_view bytes,
                            bool continued, std::string_view decoded, uint16_t rtuFlags) {
  if (logFd_ >= 0) out.text += CaptureLogLine(frame.frame, bytes, continued, frame.echo, decoded);
  if (!pcapng_.IsOpen()) return;
  const std::string comment = PcapngComment(continued, frame.echo, decoded);
  AppendPcapngPacket(out.packets,
                     {.bytes = bytes,
                      .monotonic = frame.frame.monotonic,
                      .wall = frame.frame.wall,
                      .outbound = frame.echo != EchoMark::None,
                      .crcBad = (rtuFlags & kRtuCrcBad) != 0,
                      .timingFlag = (rtuFlags & (kRtuGapInside | kRtuTooClose)) != 0,
                      .comment = comment,
                      .dissector = frame.modbusBaud ? kDissectorModbusRtu : kDissectorData});
}

void CaptureWriter::Fail(const std::string& what, int error) {
  Fail(what + ": " + std::strerror(error));
}

void CaptureWriter::Fail(const std::string& text) {
  {
    const std::lock_guard lock(mutex_);
    if (!error_.empty()) return;
    error_ = text;
  }
  failed_ = true;
  if (OnFailure) OnFailure();
}
