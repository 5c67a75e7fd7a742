#include "received/receivedbytes.h"

#include <algorithm>

void ReceivedBytes::Append(std::string_view bytes) {
  Append(bytes, lastArrival_);
}

void ReceivedBytes::Append(std::string_view bytes, const Arrival& arrival) {
  frames_.Add(bytes.size(), arrival);
  lastArrival_ = arrival;
  bytes_.Append(bytes);
}

void ReceivedBytes::Clear() {
  bytes_.Clear();
  frames_.Clear();
  ++clears_;
}

void ReceivedBytes::DropOldest(size_t keep) {
  static_assert(decltype(bytes_)::kChunkSize == kChunkBytes);
  if (Size() - Begin() <= keep) return;
  bytes_.DropBefore(Size() - keep);
  frames_.DropBefore(Begin());
}

std::string_view ReceivedBytes::Piece(size_t offset, size_t count) const {
  const std::span<const char> piece = bytes_.Piece(offset, count);
  return {piece.data(), piece.size()};
}

std::string ReceivedBytes::Copy(size_t offset, size_t count) const {
  std::string out;
  out.reserve(std::min(count, Size() - std::clamp(offset, Begin(), Size())));
  ForEachPiece(offset, count, [&](std::string_view piece) { out += piece; });
  return out;
}
