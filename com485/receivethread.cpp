#include "com485/receivethread.h"

#include "platform/serial/threadpriority.h"

namespace {

// Input that gives no bytes this often in a row: a line that hung up
// without saying so.
constexpr int kEmptyWakesOfAHangUp = 3;

}  // namespace

ReceiveThread::ReceiveThread(SerialPort& port, ReceiveQueue& queue, int baud,
                             std::function<void(const SerialStatus&)> onFailure)
    : port_(port),
      queue_(queue),
      baud_(baud),
      onFailure_(std::move(onFailure)),
      watch_(CreateInputWatch()) {
  buffer_.reserve(kReadBytes);
  thread_ = std::thread([this] { Run(); });
}

ReceiveThread::~ReceiveThread() {
  Stop();
}

void ReceiveThread::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  if (watch_) watch_->Wake();
  thread_.join();
  running_ = false;
}

SerialStatus ReceiveThread::ReadNow() {
  const std::lock_guard lock(readMutex_);
  bool continued = false;
  for (;;) {
    const SerialStatus status = port_.ReadWaiting(kReadBytes, buffer_);
    // Stamped as taken: nothing but the read itself lies between.
    const ReadTime time = ReadTime::Now(continued);
    const bool full = buffer_.size() == kReadBytes;
    if (!buffer_.empty()) queue_.Push(std::string(buffer_), time, baud_);
    if (!status || !full) return status;
    continued = true;
  }
}

void ReceiveThread::Run() {
  // As a driver's: it must get a core as soon as bytes wait, however busy
  // the machine, or a UART's buffer overruns. It only ever reads and queues.
  CreateThreadPriority()->RaiseToHighest();
  SerialStatus failure;
  // A port that tells its hang-up may wake for protocol bytes that bring no data.
  const bool countEmptyWakes = !port_.Abilities().tellsHangUp;
  int emptyWakes = 0;
  bool quietToTell = false;  // bytes came, and no silence was told since
  while (!stop_) {
    const std::chrono::microseconds quiet = queue_.QuietAfter();
    const bool timed = quietToTell && quiet.count() > 0;
    const InputWatch::Event event =
        watch_ ? watch_->Wait(port_.InputHandle(), timed ? quiet : InputWatch::kForever)
               : InputWatch::Event::Failed;
    if (stop_) break;
    if (event == InputWatch::Event::Woken) continue;
    if (event == InputWatch::Event::TimedOut) {
      quietToTell = false;
      if (queue_.OnQuiet) queue_.OnQuiet();
      continue;
    }
    if (event == InputWatch::Event::Failed) {
      failure = {SerialError::Io, 0, "wait for input: the system refused"};
      break;
    }
    const std::uint64_t before = queue_.Total();
    failure = ReadNow();
    if (!failure) break;
    emptyWakes = queue_.Total() == before ? emptyWakes + 1 : 0;
    if (emptyWakes == 0) quietToTell = true;
    if (countEmptyWakes && emptyWakes == kEmptyWakesOfAHangUp) {
      failure = {SerialError::Disconnected, 0, "read: the line shows input but gives none"};
      break;
    }
  }
  running_ = false;
  if (!stop_ && !failure.ok() && onFailure_) onFailure_(failure);
}
