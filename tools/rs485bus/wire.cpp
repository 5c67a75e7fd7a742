/*
 * Models a serial line as a series of byte slots. Put passes a burst straight on when baud is 0;
 * otherwise it queues the bytes and, on an idle wire, starts a run of slots. Take hands over what
 * has crossed by a given time, so its caller has to come back when NextByteNs falls due.
 */
#include "wire.h"

#include <cmath>

Wire::Wire(const WireConfig& config, std::size_t nodeCount)
    : config_(config), nodeLines_(nodeCount), backlog_(nodeCount, 0) {
  // At 9600 baud a byte takes 10e9 / 9600, about 1,041,667 ns.
  if (config_.baud != 0) byteNs_ = 10e9 / config_.baud;  // 8N1: 10 bit times a byte
}

// A dropped byte still counts: with dropEvery 3, the 3rd, 6th and 9th bytes are lost.
void Wire::Cross(Byte byte, std::string& out, std::vector<std::int32_t>& writers) {
  ++crossed_;
  if (config_.dropEvery != 0 && crossed_ % config_.dropEvery == 0) return;
  out += char(byte.value);
  writers.push_back(byte.node);
}

void Wire::Queue(std::size_t node, unsigned char byte) {
  ++backlog_[node];
  if (config_.collisions)
    nodeLines_[node].push_back(byte);
  else
    line_.push_back({std::int32_t(node), byte});
}

void Wire::Put(std::size_t node, std::string_view bytes, std::int64_t nowNs) {
  if (config_.baud == 0) {
    if (config_.stray) Cross({kNoWriter, *config_.stray}, passed_, passedWriters_);
    if (config_.dropEvery == 0) {
      crossed_ += bytes.size();
      passed_ += bytes;
      passedWriters_.insert(passedWriters_.end(), bytes.size(), std::int32_t(node));
    } else {
      for (unsigned char byte : bytes)
        Cross({std::int32_t(node), byte}, passed_, passedWriters_);
    }
    return;
  }
  if (config_.stray) Queue(node, *config_.stray);  // heard by all, its writer too
  for (unsigned char byte : bytes)
    Queue(node, byte);
  // A burst on a busy wire joins the run and leaves its slot times alone.
  if (slotEndNs_ == kIdle && Pending()) {
    runStartNs_ = nowNs;
    slot_ = 1;
    slotEndNs_ = nowNs + std::llround(byteNs_);
  }
}

bool Wire::Pending() const {
  if (!config_.collisions) return !line_.empty();
  for (const auto& queue : nodeLines_)
    if (!queue.empty()) return true;
  return false;
}

Wire::Byte Wire::NextSlotByte() {
  if (!config_.collisions) {
    const Byte next = line_.front();
    line_.pop_front();
    --backlog_[std::size_t(next.node)];
    return next;
  }
  Byte garbled{kNoWriter, 0xFF};
  int writers = 0;
  for (std::size_t node = 0; node < nodeLines_.size(); ++node) {
    if (nodeLines_[node].empty()) continue;
    // Starting from 0xFF, the AND keeps a lone byte as it is; 0x55 and 0x0F together give 0x05.
    garbled.value &= nodeLines_[node].front();
    garbled.node = ++writers == 1 ? std::int32_t(node) : kNoWriter;
    nodeLines_[node].pop_front();
    --backlog_[node];
  }
  return garbled;
}

void Wire::Take(std::int64_t nowNs, std::string& out, std::vector<std::int32_t>& writers) {
  if (config_.baud == 0) {
    out += passed_;
    writers.insert(writers.end(), passedWriters_.begin(), passedWriters_.end());
    passed_.clear();
    passedWriters_.clear();
    return;
  }
  // Slots follow the start of the run, so late wake-ups never slow the line down.
  while (slotEndNs_ <= nowNs) {
    Cross(NextSlotByte(), out, writers);
    if (!Pending()) {
      slotEndNs_ = kIdle;
      break;
    }
    ++slot_;
    // Counted from the run's start, so rounding does not add up: at 115200 baud slot 2 ends after
    // 173611 ns, not 2 * 86806.
    slotEndNs_ = runStartNs_ + std::llround(double(slot_) * byteNs_);
  }
}
