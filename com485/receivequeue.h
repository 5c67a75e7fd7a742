#pragma once
// What a link's receive thread has read and the window has not yet taken:
// the bytes of each read with the time it took them and the link's baud rate
// then. The thread pushes; the window takes everything at its own pace; the
// link's own reads (the echo check) take bytes in between and mark them, so
// that the window still gets every byte, in order, and knows which the link
// read. Positions count every byte pushed since creation. Thread-safe.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Who read a byte besides the window.
enum class ReadMark : std::uint8_t {
  Wire,         // nobody: the window shows it
  Taken,        // the link's Receive
  Echo,         // the echo check took it as the echo of the send
  EchoDiffers,  // the echo check read it as the echo, and it differed from what was sent
};

// When the receive thread took a read's bytes from the port.
struct ReadTime {
  std::chrono::steady_clock::time_point monotonic;
  std::chrono::system_clock::time_point wall;
  // More bytes waited behind the read before: these are no new burst.
  bool continued = false;

  static ReadTime Now(bool continued = false) {
    return {std::chrono::steady_clock::now(), std::chrono::system_clock::now(), continued};
  }
};

struct ReceivedPiece {
  std::string bytes;
  ReadTime time;
  int baud = 0;  // the link's rate when they were read
  ReadMark mark = ReadMark::Wire;
};

// The time-outs of a link's read, in microseconds (0: none).
struct ReadLimits {
  std::int64_t intervalUs = 0;  // after a byte, the longest wait for the next
  std::int64_t totalUs = 0;     // for the whole read
};

class ReceiveQueue {
 public:
  // Runs, on the pushing thread, when bytes wait and the window was not yet
  // told since it last took them.
  std::function<void()> OnWaiting;
  // Runs, on the receive thread, when the line has been quiet for QuietAfter
  // since the last read that gave bytes.
  std::function<void()> OnQuiet;
  // How long a silence after bytes is told by OnQuiet; zero (the default): never.
  void SetQuietAfter(std::chrono::microseconds quiet) { quietAfterUs_ = quiet.count(); }
  std::chrono::microseconds QuietAfter() const {
    return std::chrono::microseconds(quietAfterUs_.load());
  }

  void Push(std::string bytes, const ReadTime& time, int baud);
  // Every byte pushed so far.
  std::uint64_t Total() const;
  // When the oldest piece the window has not taken was read; none when it took all.
  std::optional<std::chrono::steady_clock::time_point> OldestUntaken() const;
  // Bytes the link's next Read would give at once.
  std::uint64_t Unread() const;

  // The window's take: every piece not yet taken, in order; while a hold
  // lasts, only those before it. A taker that comes back by itself after a
  // take that found pieces (comesBack) is told by OnWaiting only once a take
  // found none: a steady stream does not wake it between its takes.
  std::vector<ReceivedPiece> Take(bool comesBack = false);

  // The link's read of up to count bytes, from the oldest not yet read by it
  // or taken by the window, waiting within limits for them to arrive (see
  // SerialTimeouts). Marks them Taken; from is where they start.
  std::string Read(std::size_t count, const ReadLimits& limits, std::uint64_t& from);
  // From now on the link reads only bytes pushed later, and the window takes
  // none of them until Release (a send's echo check decides about them).
  void Hold();
  void Release();
  // Marks the bytes in [begin, end) (those still held here).
  void Mark(std::uint64_t begin, std::uint64_t end, ReadMark mark);
  // When the read that holds the byte at position was made; none when the
  // window has taken it.
  std::optional<std::chrono::steady_clock::time_point> ReadTimeAt(std::uint64_t position) const;

 private:
  // Splits the piece holding position at so that a piece starts there.
  void SplitAt(std::uint64_t at);
  // Runs each on the pieces that hold [begin, end), newest first, split at both ends.
  void ForEachIn(std::uint64_t begin, std::uint64_t end,
                 const std::function<void(ReceivedPiece&)>& each);

  mutable std::mutex mutex_;
  std::condition_variable pushed_;
  std::deque<ReceivedPiece> pieces_;
  std::uint64_t front_ = 0;  // position of pieces_.front()
  std::uint64_t total_ = 0;
  std::uint64_t linkFrom_ = 0;  // the link reads from here on
  bool held_ = false;
  std::uint64_t holdAt_ = 0;
  bool told_ = false;
  std::chrono::steady_clock::time_point lastPush_{};  // the newest piece's read
  std::atomic<std::int64_t> quietAfterUs_{0};
};
