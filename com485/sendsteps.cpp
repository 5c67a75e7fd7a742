/*
 * Works out how long a send occupied the line and keeps a log of sends in compact records. Add
 * packs a send's step times as 32-bit offsets from its begin, and At unpacks them. Indexes count
 * from first_, which grows as old records are dropped, so a send keeps its index while it is in
 * the log.
 */
#include "com485/sendsteps.h"

#include <algorithm>
#include <bit>

namespace {

using std::chrono::nanoseconds;

constexpr std::uint8_t kEchoDiffers = 1;
constexpr std::size_t kShortStringMax = 255;

std::int64_t Nanos(SendSteps::Clock::time_point t) {
  return std::chrono::duration_cast<nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

std::string_view SendStepName(SendStep step) {
  static constexpr std::array<std::string_view, kSendStepCount> kNames = {
      "DTR raised",      "RTS raised",   "write started", "write returned", "transmitter empty",
      "first echo byte", "echo checked", "DTR dropped",   "RTS dropped",    "send ended"};
  return kNames[std::size_t(step)];
}

// 10 bit times a byte, in nanoseconds: 96 bytes at 9600 baud take 100 ms. Without a valid rate it
// is zero.
nanoseconds SendSteps::LineTime() const {
  return baud > 0 ? nanoseconds(std::int64_t(written) * 10'000'000'000LL / baud) : nanoseconds(0);
}

// Prefers the measured empty transmitter. Otherwise it takes the later of the write's return and
// the computed end, since a write may return while bytes are still going out.
SendSteps::Clock::time_point SendSteps::LineEnd() const {
  if (const auto empty = At(SendStep::TransmitterEmpty)) return *empty;
  const Clock::time_point started = At(SendStep::WriteStarted).value_or(begin);
  const Clock::time_point returned = At(SendStep::WriteReturned).value_or(started);
  return std::max(returned, started + LineTime());
}

void SendLog::Add(const SendSteps& send) {
  Record record{};
  record.beginNs = Nanos(send.begin);
  std::uint64_t longest = 0;
  for (const auto& at : send.at)
    if (at)
      longest =
          std::max<std::uint64_t>(longest, std::max<std::int64_t>(0, Nanos(*at) - record.beginNs));
  // Offsets below 2^32 ns, about 4.3 s, are kept exactly. A longest offset of 10 s gives shift 2,
  // so the send's steps are kept in units of 4 ns.
  record.shift = std::uint8_t(std::bit_width(longest >> 32));
  for (std::size_t i = 0; i < kSendStepCount; ++i) {
    if (!send.at[i]) continue;
    // Tells a step that did not happen from one at offset 0, which is also where a time before
    // begin ends up.
    record.present |= std::uint16_t(1u << i);
    const std::uint64_t offset =
        std::uint64_t(std::max<std::int64_t>(0, Nanos(*send.at[i]) - record.beginNs));
    record.at[i] = std::uint32_t(offset >> record.shift);
  }
  record.baud = std::uint32_t(std::max(0, send.baud));
  record.size = std::uint8_t(std::min(send.size, kShortStringMax));
  record.written = std::uint8_t(std::min(send.written, kShortStringMax));
  record.flags = send.echoDiffers ? kEchoDiffers : 0;
  std::copy_n(send.head.begin(), std::min(send.head.size(), record.head.size()),
              record.head.begin());
  records_.push_back(record);
}

SendSteps SendLog::At(std::size_t index) const {
  // The index is not checked: it must be one still held, from first_ on.
  const Record& record = records_[index - first_];
  SendSteps send;
  send.begin = SendSteps::Clock::time_point(nanoseconds(record.beginNs));
  for (std::size_t i = 0; i < kSendStepCount; ++i)
    if (record.present & (1u << i))
      send.at[i] = send.begin + nanoseconds(std::int64_t(record.at[i]) << record.shift);
  send.size = record.size;
  send.written = record.written;
  send.baud = int(record.baud);
  send.echoDiffers = record.flags & kEchoDiffers;
  send.head.assign(record.head.data(), std::min<std::size_t>(record.size, record.head.size()));
  return send;
}

std::size_t SendLog::FirstFrom(SendSteps::Clock::time_point time) const {
  const std::int64_t ns = Nanos(time);
  // The binary search needs the records in order of begin, so sends must be added in that order.
  // If none is late enough, the result is one past the last index.
  const auto it = std::lower_bound(records_.begin(), records_.end(), ns,
                                   [](const Record& r, std::int64_t t) { return r.beginNs < t; });
  return first_ + std::size_t(it - records_.begin());
}

void SendLog::DropOldest(SendSteps::Clock::time_point before, std::size_t maxBytes) {
  std::size_t drop = FirstFrom(before) - first_;
  const std::size_t keep = maxBytes / kBytesPerSend;
  // The size limit can drop more than the age limit: with 10 records, 3 of them too old and room
  // for 5, drop rises from 3 to 5.
  if (records_.size() - drop > keep) drop = records_.size() - keep;
  records_.erase(records_.begin(), records_.begin() + std::ptrdiff_t(drop));
  first_ += drop;
  if (records_.empty()) records_.shrink_to_fit();
}

void SendLog::Clear() {
  first_ = Count();
  records_.clear();
  records_.shrink_to_fit();
  ++clears_;
}
