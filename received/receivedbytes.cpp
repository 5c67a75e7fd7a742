#include "received/receivedbytes.h"

#include <algorithm>

void ReceivedBytes::Append(std::string_view bytes) {
  Append(bytes, lastArrival_);
}

void ReceivedBytes::Append(std::string_view bytes, const Arrival& arrival, bool ownEcho) {
  if (ownEcho && !bytes.empty()) {
    const size_t end = Size() + bytes.size();
    if (!ownEcho_.empty() && ownEcho_.back().second == Size())
      ownEcho_.back().second = end;
    else
      ownEcho_.emplace_back(Size(), end);
  }
  frames_.Add(bytes.size(), arrival);
  lastArrival_ = arrival;
  bytes_.Append(bytes);
}

void ReceivedBytes::Clear() {
  bytes_.Clear();
  frames_.Clear();
  ownEcho_.clear();
  ++clears_;
}

bool ReceivedBytes::AnyOwnEcho(size_t begin, size_t end) const {
  // The first range that ends after begin.
  const auto range = std::upper_bound(
      ownEcho_.begin(), ownEcho_.end(), begin,
      [](size_t offset, const std::pair<size_t, size_t>& r) { return offset < r.second; });
  return range != ownEcho_.end() && range->first < end;
}

bool ReceivedBytes::OwnEcho(size_t offset) const {
  return AnyOwnEcho(offset, offset + 1);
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
