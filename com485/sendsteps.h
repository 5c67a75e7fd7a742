#pragma once
// The steps of each send of a link, stamped on the monotonic clock as the
// transmit sequence takes them: lines raised, write started and returned,
// transmitter empty, first echo byte, echo checked, lines dropped, end. A
// send is kept in 64 bytes; the oldest go when the log is trimmed.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

enum class SendStep : std::uint8_t {
  DtrRaised,
  RtsRaised,
  WriteStarted,
  WriteReturned,
  TransmitterEmpty,
  FirstEchoByte,
  EchoChecked,
  DtrDropped,
  RtsDropped,
  Ended,
};
inline constexpr std::size_t kSendStepCount = 10;

// "DTR raised", "write started", ...
std::string_view SendStepName(SendStep step);

// One send as the transmit sequence took it.
struct SendSteps {
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kHeadBytes = 6;

  SendSteps() = default;
  // A send of data at baud that begins at begin; nothing written yet.
  SendSteps(Clock::time_point begin, std::string_view data, int baud)
      : begin(begin), size(data.size()), baud(baud), head(data.substr(0, kHeadBytes)) {}

  Clock::time_point begin;  // the send began (lines not yet raised)
  std::array<std::optional<Clock::time_point>, kSendStepCount> at;
  std::size_t size = 0;     // bytes given to the port
  std::size_t written = 0;  // bytes the port took
  int baud = 0;
  bool echoDiffers = false;
  std::string head;  // the first kHeadBytes bytes sent

  std::optional<Clock::time_point> At(SendStep step) const { return at[std::size_t(step)]; }
  void Stamp(SendStep step, Clock::time_point time = Clock::now()) { at[std::size_t(step)] = time; }
  // When the last byte left the line: the transmitter ran empty, or, when
  // the send did not wait for it, the write's start plus the bytes' line
  // time, or its return when that was later.
  Clock::time_point LineEnd() const;
  // The bytes' time on the wire at baud (ten bits a byte).
  std::chrono::nanoseconds LineTime() const;
};

class SendLog {
 public:
  static constexpr std::size_t kBytesPerSend = 64;

  void Add(const SendSteps& send);
  // Sends counted since creation; those held are [First(), Count()).
  std::size_t Count() const { return first_ + records_.size(); }
  std::size_t First() const { return first_; }
  // For First() <= index < Count().
  SendSteps At(std::size_t index) const;
  // The first send held that began at or after time (Count() when none).
  std::size_t FirstFrom(SendSteps::Clock::time_point time) const;
  // Lets go of the sends that began before time, and of the oldest while
  // more than maxBytes would be held.
  void DropOldest(SendSteps::Clock::time_point before, std::size_t maxBytes);
  void Clear();
  // How many times Clear was called.
  std::size_t Clears() const { return clears_; }
  std::size_t MemoryBytes() const { return records_.size() * kBytesPerSend; }

 private:
  // Step times as offsets from begin, shifted right by `shift` bits so that
  // the longest send fits 32 bits (a nanosecond each up to 4.29 s).
  struct Record {
    std::int64_t beginNs;
    std::array<std::uint32_t, kSendStepCount> at;
    std::uint32_t baud;
    std::uint16_t present;  // a bit per step
    std::uint8_t size;
    std::uint8_t written;
    std::uint8_t shift;
    std::uint8_t flags;
    std::array<char, SendSteps::kHeadBytes> head;
  };
  static_assert(sizeof(Record) <= kBytesPerSend);

  std::deque<Record> records_;
  std::size_t first_ = 0;
  std::size_t clears_ = 0;
};
