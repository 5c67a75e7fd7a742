#pragma once
// The wire of the bus: when and in what form the bytes the nodes write reach
// the nodes. No I/O here; the bus feeds it and delivers what it gives.

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct WireConfig {
  std::uint32_t baud = 0;       // 0: bytes pass at once
  std::uint64_t dropEvery = 0;  // 0: drop nothing
  std::optional<unsigned char> stray;
  bool collisions = false;  // paced only
};

class Wire {
 public:
  static constexpr std::int64_t kIdle = std::numeric_limits<std::int64_t>::max();

  Wire(const WireConfig& config, std::size_t nodeCount);

  // A burst that node wrote at nowNs (monotonic nanoseconds).
  void Put(std::size_t node, std::string_view bytes, std::int64_t nowNs);
  // Who wrote a crossed byte: a node's index, or kNoWriter for a stray byte
  // or one that several nodes garbled.
  static constexpr std::int32_t kNoWriter = -1;

  // Appends to out the bytes that have crossed the wire by nowNs, for every
  // node, and to writers the index of the node that wrote each.
  void Take(std::int64_t nowNs, std::string& out, std::vector<std::int32_t>& writers);
  // When the next byte will have crossed the wire; kIdle while nothing is on it.
  std::int64_t NextByteNs() const { return slotEndNs_; }
  // The bytes of node that wait to go on the wire.
  std::size_t Backlog(std::size_t node) const { return backlog_[node]; }

 private:
  struct Byte {
    std::int32_t node;
    unsigned char value;
  };
  // Appends byte and its writer unless it is the one in dropEvery to drop.
  void Cross(Byte byte, std::string& out, std::vector<std::int32_t>& writers);
  void Queue(std::size_t node, unsigned char byte);
  bool Pending() const;
  // The byte of the slot that ends now: the next one in line, or the AND of
  // the first byte of every node that has one.
  Byte NextSlotByte();

  WireConfig config_;
  double byteNs_ = 0;
  std::string passed_;  // unpaced: bytes through, not yet taken
  std::vector<std::int32_t> passedWriters_;
  std::deque<Byte> line_;  // paced, serialised: bytes in the order written
  std::vector<std::deque<unsigned char>> nodeLines_;  // paced, colliding: per node
  std::vector<std::size_t> backlog_;
  std::uint64_t crossed_ = 0;
  std::int64_t runStartNs_ = 0;  // start of the current busy run of the wire
  std::uint64_t slot_ = 0;       // slots of the run so far
  std::int64_t slotEndNs_ = kIdle;
};
