#pragma once
// A stream of bits, appended and read in order. Whole 64-bit words go into
// AppendOnlyChunks, so a copy of the stream is a snapshot that shares them.

#include <cstddef>
#include <cstdint>

#include "received/appendonlychunks.h"

class BitStream {
 public:
  // Appends the low `count` bits of `value` (count <= 64).
  void Put(uint64_t value, int count);
  // Appends `value` (any, UINT64_MAX too) as an Exp-Golomb code of order `k` (k < 64).
  void PutExpGolomb(uint64_t value, int k);
  // Appends `value` as a Rice code of order `k` (k < 64): value >> k in
  // unary, then the k low bits; a quotient of kRiceLimit or more goes as
  // kRiceLimit zeros and an Exp-Golomb code of the rest.
  void PutRice(uint64_t value, int k);
  static constexpr int kRiceLimit = 24;
  size_t Bits() const { return words_.Size() * 64 + pendingBits_; }
  void Clear();
  // Lets go of the oldest whole chunks of words before `bit`; no Reader may
  // read before the first bit still held afterwards.
  void DropBefore(size_t bit) { words_.DropBefore(bit / 64); }
  size_t MemoryBytes() const { return words_.MemoryBytes() + sizeof pending_; }

  class Reader {
   public:
    Reader(const BitStream& stream, size_t bit) : stream_(stream), bit_(bit) {}
    uint64_t Get(int count);
    uint64_t GetExpGolomb(int k);
    uint64_t GetRice(int k);
    size_t Bit() const { return bit_; }

   private:
    int Zeros(int limit);  // before the next 1 bit (taken), or `limit` of them

    const BitStream& stream_;
    size_t bit_;
  };

 private:
  uint64_t Word(size_t index) const;

  AppendOnlyChunks<uint64_t, 10> words_;  // 8 KiB chunks
  uint64_t pending_ = 0;                  // bits not yet a whole word
  int pendingBits_ = 0;
};
