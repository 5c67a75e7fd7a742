#include "modbus/rtujoined.h"

#include <algorithm>
#include <limits>

#include "modbus/crc.h"

namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();

// A frame whose CRC holds: whether it is laid out as a known function's request or reply.
bool Parses(std::string_view frame) {
  const RtuDecoded decoded = DecodeRtuFrame(frame, RtuRole::Unknown);
  return !decoded.badSize && decoded.fits && !ModbusFunctionName(decoded.function).empty();
}

}  // namespace

std::vector<size_t> SplitJoinedRtuFrames(std::string_view bytes) {
  const size_t size = bytes.size();
  if (size < 2 * kRtuMinimumFrame || size > kRtuMaximumJoined || EndsWithModbusCrc(bytes))
    return {};
  // from[end]: where a frame that ends at `end` starts, for the ends that
  // frames back to back reach from the first byte on.
  std::vector<size_t> from(size + 1, kNone);
  from[0] = 0;
  for (size_t start = 0; start + kRtuMinimumFrame <= size; ++start) {
    if (from[start] == kNone) continue;
    uint16_t crc = 0xFFFF;
    const size_t last = std::min(size, start + kRtuMaximumFrame);
    for (size_t end = start + 1; end <= last; ++end) {
      crc = ModbusCrcStep(crc, uint8_t(bytes[end - 1]));
      if (crc == 0 && end - start >= kRtuMinimumFrame && from[end] == kNone &&
          Parses(bytes.substr(start, end - start)))
        from[end] = start;
    }
  }
  if (from[size] == kNone) return {};
  std::vector<size_t> sizes;
  for (size_t end = size; end > 0; end = from[end])
    sizes.push_back(end - from[end]);
  std::reverse(sizes.begin(), sizes.end());
  return sizes;
}

std::string RtuJoinedLine(std::string_view bytes, const std::vector<RtuPart>& parts) {
  std::string line;
  size_t offset = 0;
  for (const RtuPart& part : parts) {
    if (offset) line += " \u2016 joined on arrival, gap unknown: ";
    line += RtuLineOf(bytes.substr(std::min(offset, bytes.size()), part.size),
                      RtuNote{part.flags, part.response, {}});
    offset += part.size;
  }
  return line;
}

void RtuMonitor::TakeJoined(const RtuFrame& frame, const std::vector<size_t>& sizes) {
  joining_.clear();
  size_t offset = 0;
  for (const size_t size : sizes) {
    // Each part ended by the read that brought them all; only the first
    // one's start and the gap before it are known.
    const RtuFrame part{frame.bytes.substr(offset, size),
                        frame.start,
                        frame.end,
                        offset == 0 ? frame.gapBefore : std::nullopt,
                        std::chrono::microseconds(0),
                        offset > 0};
    const RtuNote note = Judge(part);
    joining_.push_back({size, note.flags, note.response});
    offset += size;
  }
  joined_[Frames()] = std::move(joining_);
  joining_.clear();
  PushFlags(kRtuJoined);
}

void RtuMonitor::FlagNoReply(size_t frame) {
  if (frame < first_) return;
  std::vector<RtuPart>* parts = nullptr;
  if (frame == Frames())
    parts = &joining_;
  else if (flags_[frame - first_] & kRtuJoined)
    parts = &joined_.at(frame);
  if (!parts) {
    flags_[frame - first_] |= kRtuNoReply;
    return;
  }
  // The request that got no reply is the last part that was a request.
  for (auto part = parts->rbegin(); part != parts->rend(); ++part)
    if (part->flags & kRtuRequest) {
      part->flags |= kRtuNoReply;
      return;
    }
}
