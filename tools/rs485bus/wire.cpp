#include "wire.h"

#include <cmath>

Wire::Wire(const WireConfig& config, std::size_t nodeCount)
    : config_(config), nodeLines_(nodeCount), backlog_(nodeCount, 0) {
  if (config_.baud != 0) byteNs_ = 10e9 / config_.baud;  // 8N1: 10 bit times a byte
}

void Wire::Cross(unsigned char byte, std::string& out) {
  ++crossed_;
  if (config_.dropEvery != 0 && crossed_ % config_.dropEvery == 0) return;
  out += char(byte);
}

void Wire::Queue(std::size_t node, unsigned char byte) {
  ++backlog_[node];
  if (config_.collisions)
    nodeLines_[node].push_back(byte);
  else
    line_.push_back({node, byte});
}

void Wire::Put(std::size_t node, std::string_view bytes, std::int64_t nowNs) {
  if (config_.baud == 0) {
    if (config_.stray) Cross(*config_.stray, passed_);
    if (config_.dropEvery == 0) {
      crossed_ += bytes.size();
      passed_ += bytes;
    } else {
      for (unsigned char byte : bytes)
        Cross(byte, passed_);
    }
    return;
  }
  if (config_.stray) Queue(node, *config_.stray);
  for (unsigned char byte : bytes)
    Queue(node, byte);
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

unsigned char Wire::NextSlotByte() {
  if (!config_.collisions) {
    const Byte next = line_.front();
    line_.pop_front();
    --backlog_[next.node];
    return next.value;
  }
  unsigned char garbled = 0xFF;
  for (std::size_t node = 0; node < nodeLines_.size(); ++node) {
    if (nodeLines_[node].empty()) continue;
    garbled &= nodeLines_[node].front();
    nodeLines_[node].pop_front();
    --backlog_[node];
  }
  return garbled;
}

void Wire::Take(std::int64_t nowNs, std::string& out) {
  if (config_.baud == 0) {
    out += passed_;
    passed_.clear();
    return;
  }
  // Slots follow the start of the run, so late wake-ups never slow the line down.
  while (slotEndNs_ <= nowNs) {
    Cross(NextSlotByte(), out);
    if (!Pending()) {
      slotEndNs_ = kIdle;
      break;
    }
    ++slot_;
    slotEndNs_ = runStartNs_ + std::llround(double(slot_) * byteNs_);
  }
}
