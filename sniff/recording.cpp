#include "sniff/recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// Takes come at most this often while reads keep coming: the reads are
// stamped already, so waiting only gathers more per take and write (and
// costs a frame's end on a quiet line at most this much delay in a live
// view; Wireshark updates its own view ten times a second).
constexpr std::chrono::milliseconds kTakeEvery{100};

}  // namespace

PcapngInterface InterfaceOfDevice(const std::string& device) {
  const size_t slash = device.find_last_of('/');
  return {slash == std::string::npos ? device : device.substr(slash + 1), device};
}

Recording::Recording(const SniffOptions& options) : options_(options) {
  CaptureFilesSettings files;
  files.path = options.output;
  files.rotateBytes = std::uint64_t(options.rotateMb) << 20;
  files.keep = options.keep;
  for (const std::string& port : options.ports) {
    RecorderSettings settings;
    settings.device = port;
    files.interfaces.push_back(InterfaceOfDevice(port));
    settings.baud = options.baud;
    settings.frameGapMs = options.frameGapMs;
    settings.modbus = options.modbus;
    settings.interfaceId = std::uint32_t(recorders_.size());
    recorders_.push_back(std::make_unique<PortRecorder>(settings));
    recorders_.back()->OnPackets = [this] {
      if (!write_.isActive()) write_.start(0);
    };
  }
  files_ = std::make_unique<CaptureFiles>(std::move(files));
  take_.setSingleShot(true);
  take_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&take_, &QTimer::timeout, [this] { TakeAll(); });
  write_.setSingleShot(true);
  QObject::connect(&write_, &QTimer::timeout, [this] {
    if (!WritePackets()) End(files_->Error());
  });
  duration_.setSingleShot(true);
  duration_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&duration_, &QTimer::timeout, [this] { End(); });
}

Recording::~Recording() {
  for (auto& recorder : recorders_)
    recorder->Close();
}

bool Recording::OpenPorts(std::string& error) {
  for (auto& recorder : recorders_) {
    // On the receive thread: the take is the event loop's.
    recorder->OnWaiting([this] {
      QMetaObject::invokeMethod(
          &take_, [this] { TakeSoon(); }, Qt::QueuedConnection);
    });
    if (!recorder->Open(error)) {
      for (auto& opened : recorders_)
        opened->Close();
      return false;
    }
  }
  return true;
}

bool Recording::BeginFiles(std::string& error) {
  if (options_.durationS > 0)
    duration_.start(std::chrono::ceil<std::chrono::milliseconds>(
        std::chrono::duration<double>(options_.durationS)));
  return files_->Begin(error);
}

bool Recording::BeginFifo(std::string& error) {
  const int fd = ::open(options_.fifo.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "open " + options_.fifo + ": " + std::strerror(errno);
    return false;
  }
  return files_->BeginFifo(fd, options_.fifo, error);
}

void Recording::Stop() {
  stopped_ = true;
  QMetaObject::invokeMethod(
      &take_, [this] { End(); }, Qt::QueuedConnection);
}

void Recording::TakeSoon() {
  if (take_.isActive()) return;
  const auto due = lastTake_ + kTakeEvery - std::chrono::steady_clock::now();
  take_.start(
      std::max(std::chrono::ceil<std::chrono::milliseconds>(due), std::chrono::milliseconds(0)));
}

void Recording::TakeAll() {
  lastTake_ = std::chrono::steady_clock::now();
  bool tookReads = false;
  for (auto& recorder : recorders_)
    tookReads = recorder->Take() || tookReads;
  for (auto& recorder : recorders_)
    if (recorder->Failed()) return End(recorder->FailureText());
  // The queue tells of more reads only once a take has found none.
  if (tookReads) take_.start(kTakeEvery);
}

bool Recording::WritePackets() {
  for (auto& recorder : recorders_)
    recorder->MovePackets(packets_);
  if (packets_.empty() || failed_) return !failed_;
  const bool written = files_->Write(packets_);
  packets_.clear();
  if (!written) readerGone_ = files_->ReaderGone();
  return written;
}

void Recording::End(std::string failure) {
  if (!failure.empty() && !failed_) {
    failed_ = true;
    failure_ = std::move(failure);
  }
  loop_.quit();
}

bool Recording::Run() {
  if (!stopped_) loop_.exec();
  take_.stop();
  write_.stop();
  duration_.stop();
  // Receiving ends first, so that the last reads are in the file.
  for (auto& recorder : recorders_)
    recorder->Close();
  for (auto& recorder : recorders_)
    recorder->Finish();
  if (!WritePackets() && !failed_) {
    failed_ = true;
    failure_ = files_->Error();
  }
  files_->Close();
  return !failed_;
}
