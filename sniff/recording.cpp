#include "sniff/recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Takes come at most this often: the reads are stamped already, so waiting
// only gathers more per take and write (and costs a frame's end on a quiet
// line at most this much delay in a live view).
constexpr std::chrono::milliseconds kTakeEvery{50};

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
  }
  files_ = std::make_unique<CaptureFiles>(std::move(files));
}

Recording::~Recording() {
  for (auto& recorder : recorders_)
    recorder->Close();
}

bool Recording::OpenPorts(std::string& error) {
  for (auto& recorder : recorders_) {
    recorder->OnWaiting([this] {
      {
        const std::lock_guard lock(mutex_);
        waiting_ = true;
      }
      wake_.notify_one();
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
    end_ = std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(options_.durationS));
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
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
}

std::uint64_t Recording::Frames() const {
  std::uint64_t frames = 0;
  for (const auto& recorder : recorders_)
    frames += recorder->FramesWritten();
  return frames;
}

std::optional<std::chrono::steady_clock::time_point> Recording::NextWake(
    bool tookReads, std::chrono::steady_clock::time_point lastTake) const {
  std::optional<std::chrono::steady_clock::time_point> wake = end_;
  const auto earlier = [&wake, lastTake](std::chrono::steady_clock::time_point t) {
    t = std::max(t, lastTake + kTakeEvery);
    wake = wake ? std::min(*wake, t) : t;
  };
  if (tookReads) earlier(lastTake);
  for (const auto& recorder : recorders_)
    if (const auto deadline = recorder->NextDeadline()) earlier(*deadline);
  return wake;
}

bool Recording::Run() {
  std::string packets;
  bool tookReads = false;
  bool failed = false;
  auto lastTake = std::chrono::steady_clock::now();
  for (;;) {
    const auto wakeAt = NextWake(tookReads, lastTake);
    {
      std::unique_lock lock(mutex_);
      const auto due = [this] { return stop_ || waiting_; };
      if (wakeAt)
        wake_.wait_until(lock, *wakeAt, due);
      else
        wake_.wait(lock, due);
      if (stop_) break;
      waiting_ = false;
    }
    const auto now = std::chrono::steady_clock::now();
    lastTake = now;
    tookReads = false;
    for (auto& recorder : recorders_)
      tookReads = recorder->Take(packets, now) || tookReads;
    if (!WritePackets(packets)) {
      failed = true;
      break;
    }
    const auto lost = std::find_if(recorders_.begin(), recorders_.end(),
                                   [](const auto& recorder) { return recorder->Failed(); });
    if (lost != recorders_.end()) {
      failure_ = (*lost)->FailureText();
      failed = true;
      break;
    }
    if (end_ && now >= *end_) break;
  }
  // Receiving ends first, so that the last reads are in the file.
  for (auto& recorder : recorders_) {
    recorder->Close();
    recorder->Flush(packets);
  }
  if (!failed && !WritePackets(packets)) failed = true;
  files_->Close();
  return !failed;
}

bool Recording::WritePackets(std::string& packets) {
  if (packets.empty()) return true;
  const bool written = files_->Write(packets);
  packets.clear();
  if (!written) {
    failure_ = files_->Error();
    readerGone_ = files_->ReaderGone();
  }
  return written;
}
