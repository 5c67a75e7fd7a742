/*
 * Packs values of any bit width into 64-bit words, lowest bit first, and reads them back. Bits
 * gather in pending_ and move to words_ when 64 are full, so a reader finds the unfinished word
 * just past the stored ones. Nothing in the stream marks widths or codes: reads must repeat the
 * order, counts and k of the writes.
 */
#include "received/bitstream.h"

#include <bit>

namespace {

// A shift by 64 is undefined, hence the separate case.
uint64_t LowBits(uint64_t value, int count) {
  return count >= 64 ? value : value & ((uint64_t{1} << count) - 1);
}

}  // namespace

void BitStream::Put(uint64_t value, int count) {
  value = LowBits(value, count);
  if (count == 0) return;
  pending_ |= value << pendingBits_;
  const int room = 64 - pendingBits_;
  if (count < room) {
    pendingBits_ += count;
    return;
  }
  words_.PushBack(pending_);
  // With 60 bits pending, 10 more put 4 in the full word and 6 here. An exact fit must not shift,
  // as room may be 64.
  pending_ = count == room ? 0 : value >> room;
  pendingBits_ = count - room;
}

// For value 5 and k = 1, q is 3 and the bits are 0, 1, 1, 1.
void BitStream::PutExpGolomb(uint64_t value, int k) {
  // (value >> k) + 1 in n bits, after n - 1 zeros; then the k low bits. Only
  // UINT64_MAX with k = 0 gives 2^64, which wraps to 0: 65 bits.
  const uint64_t q = (value >> k) + 1;
  const int n = q ? std::bit_width(q) : 65;
  Put(0, n - 1);
  Put(1, 1);
  Put(q, n - 1);
  Put(value, k);
}

void BitStream::PutRice(uint64_t value, int k) {
  const uint64_t q = value >> k;
  if (q >= uint64_t(kRiceLimit)) {
    Put(0, kRiceLimit);
    PutExpGolomb(value - (uint64_t(kRiceLimit) << k), 0);
    return;
  }
  Put(uint64_t{1} << q, int(q) + 1);
  Put(value, k);
}

void BitStream::Clear() {
  words_.Clear();
  pending_ = 0;
  pendingBits_ = 0;
}

uint64_t BitStream::Word(size_t index) const {
  return index < words_.Size() ? words_[index] : pending_;
}

uint64_t BitStream::Reader::Get(int count) {
  if (count == 0) return 0;
  const int shift = int(bit_ % 64);
  uint64_t value = stream_.Word(bit_ / 64) >> shift;
  if (shift + count > 64) value |= stream_.Word(bit_ / 64 + 1) << (64 - shift);
  bit_ += size_t(count);
  return LowBits(value, count);
}

int BitStream::Reader::Zeros(int limit) {
  int zeros = 0;
  while (zeros < limit && Get(1) == 0)
    ++zeros;
  return zeros;
}

uint64_t BitStream::Reader::GetRice(int k) {
  const int q = Zeros(kRiceLimit);
  // A full run of zeros has no closing 1; the Exp-Golomb code follows directly.
  if (q == kRiceLimit) return GetExpGolomb(0) + (uint64_t(kRiceLimit) << k);
  return uint64_t(q) << k | Get(k);
}

uint64_t BitStream::Reader::GetExpGolomb(int k) {
  const int zeros = Zeros(64);
  // After 64 zeros, the leading 1 of 2^64 is still to be taken; it wraps to 0.
  const uint64_t top = zeros < 64 ? uint64_t{1} << zeros : (Get(1), 0);
  const uint64_t q = (top | Get(zeros)) - 1;
  return q << k | Get(k);
}
