#pragma once
// What a simulated Modbus slave serves: coils, discrete inputs, input
// registers and holding registers, each a sparse set of addresses with their
// values. An address that is not in its table is outside it.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

enum class SlaveTableKind : uint8_t { Coil, Discrete, Input, Holding };

inline constexpr std::array<SlaveTableKind, 4> kSlaveTableKinds = {
    SlaveTableKind::Coil, SlaveTableKind::Discrete, SlaveTableKind::Input, SlaveTableKind::Holding};

// "coil", "discrete", "input" or "holding".
std::string_view SlaveTableKindName(SlaveTableKind kind);
// The kind of that name (exactly as SlaveTableKindName writes it); none for another text.
std::optional<SlaveTableKind> SlaveTableKindNamed(std::string_view name);
// Whether the kind holds bits (0 or 1) rather than 16-bit registers.
bool HoldsBits(SlaveTableKind kind);

class SlaveTable {
 public:
  using Entries = std::map<uint16_t, uint16_t>;

  // Adds or changes the value at `address`; a bit table keeps 1 for any value but 0.
  void Set(SlaveTableKind kind, uint16_t address, uint16_t value);
  // Takes `address` out of the table; false when it was not in it.
  bool Remove(SlaveTableKind kind, uint16_t address) {
    return tables_[size_t(kind)].erase(address);
  }
  void Clear() { *this = SlaveTable(); }
  // The value at `address`; none when the address is not in the table.
  std::optional<uint16_t> Get(SlaveTableKind kind, uint16_t address) const;
  // Whether every address from `first` on, `count` of them, is in the table.
  bool Covers(SlaveTableKind kind, uint16_t first, unsigned count) const;
  const Entries& EntriesOf(SlaveTableKind kind) const { return tables_[size_t(kind)]; }
  // The count of addresses in all four tables.
  size_t Size() const;

  bool operator==(const SlaveTable&) const = default;

 private:
  std::array<Entries, 4> tables_;
};
