/*
 * Keeps received bytes, their frames and the ranges of own echo, all addressed by the same stream
 * offsets. Append feeds all three, and DropOldest trims the bytes first and then the other two to
 * match.
 */
#include "received/receivedbytes.h"

#include <algorithm>

void ReceivedBytes::Append(std::string_view bytes) {
  Append(bytes, lastArrival_);
}

void ReceivedBytes::Append(std::string_view bytes, const Arrival& arrival, bool ownEcho) {
  if (ownEcho && !bytes.empty()) {
    const size_t end = Size() + bytes.size();
    // Echo that follows the newest range directly extends it: {10, 14} and 3 more bytes give {10,
    // 17}. This relies on Size() not yet counting the new bytes.
    if (newestEcho_.first != newestEcho_.second && newestEcho_.second == Size()) {
      newestEcho_.second = end;
    } else {
      if (newestEcho_.first != newestEcho_.second) ownEcho_.PushBack(newestEcho_);
      newestEcho_ = {Size(), end};
    }
  }
  frames_.Add(bytes.size(), arrival);
  lastArrival_ = arrival;
  bytes_.Append(bytes);
}

void ReceivedBytes::Clear() {
  bytes_.Clear();
  frames_.Clear();
  ownEcho_.Clear();
  newestEcho_ = {0, 0};
  ++clears_;
}

size_t ReceivedBytes::FirstEchoEndingAfter(size_t offset) const {
  // The ranges are disjoint and in order, so their ends ascend and can be searched by halving.
  size_t low = ownEcho_.Begin(), high = ownEcho_.Size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (ownEcho_[middle].second <= offset)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

bool ReceivedBytes::AnyOwnEcho(size_t begin, size_t end) const {
  if (newestEcho_.first < end && begin < newestEcho_.second) return true;
  // Later ranges begin further on, so testing this one is enough.
  const size_t range = FirstEchoEndingAfter(begin);
  return range < ownEcho_.Size() && ownEcho_[range].first < end;
}

bool ReceivedBytes::OwnEcho(size_t offset) const {
  return AnyOwnEcho(offset, offset + 1);
}

void ReceivedBytes::DropOldest(size_t keep) {
  static_assert(decltype(bytes_)::kChunkSize == kChunkBytes);
  if (Size() - Begin() <= keep) return;
  bytes_.DropBefore(Size() - keep);
  // Begin() is read again here, because whole chunks may leave more than `keep` bytes.
  frames_.DropBefore(Begin());
  ownEcho_.DropBefore(FirstEchoEndingAfter(Begin()));
}

std::string_view ReceivedBytes::Piece(size_t offset, size_t count) const {
  const std::span<const char> piece = bytes_.Piece(offset, count);
  return {piece.data(), piece.size()};
}

std::string ReceivedBytes::Copy(size_t offset, size_t count) const {
  std::string out;
  // The clamp keeps the subtraction from wrapping when offset lies past the end.
  out.reserve(std::min(count, Size() - std::clamp(offset, Begin(), Size())));
  ForEachPiece(offset, count, [&](std::string_view piece) { out += piece; });
  return out;
}
