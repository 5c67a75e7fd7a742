/*
 * Stores the slave's four tables as ordered maps, one per kind, indexed by the kind's enum value.
 */
#include "device/slavetable.h"

#include <iterator>

namespace {
// Indexed by the enum's value, so the order must match SlaveTableKind.
constexpr std::array<std::string_view, 4> kNames = {"coil", "discrete", "input", "holding"};
}

std::string_view SlaveTableKindName(SlaveTableKind kind) {
  return kNames[size_t(kind)];
}

std::optional<SlaveTableKind> SlaveTableKindNamed(std::string_view name) {
  for (SlaveTableKind kind : kSlaveTableKinds)
    if (SlaveTableKindName(kind) == name) return kind;
  return std::nullopt;
}

bool HoldsBits(SlaveTableKind kind) {
  return kind == SlaveTableKind::Coil || kind == SlaveTableKind::Discrete;
}

void SlaveTable::Set(SlaveTableKind kind, uint16_t address, uint16_t value) {
  tables_[size_t(kind)][address] = HoldsBits(kind) ? uint16_t(value != 0) : value;
}

std::optional<uint16_t> SlaveTable::Get(SlaveTableKind kind, uint16_t address) const {
  const Entries& entries = EntriesOf(kind);
  const auto found = entries.find(address);
  if (found == entries.end()) return std::nullopt;
  return found->second;
}

bool SlaveTable::Covers(SlaveTableKind kind, uint16_t first, unsigned count) const {
  // The sum is computed wider than 16 bits, so a range past address 65535 is refused, not wrapped
  // to 0.
  if (count == 0 || first + count > 0x10000u) return false;
  const Entries& entries = EntriesOf(kind);
  // Addresses are kept in order: the range is covered when it holds `count` keys.
  const auto from = entries.lower_bound(first);
  // An end of 0x10000 does not fit the 16-bit key and would turn into 0, so the map's end stands
  // in for it. With keys 5, 6 and 8, first = 5 and count = 3 finds two keys before 8 and is not
  // covered.
  const auto to = first + count == 0x10000u ? entries.end() : entries.lower_bound(first + count);
  return unsigned(std::distance(from, to)) == count;
}

size_t SlaveTable::Size() const {
  size_t size = 0;
  for (const Entries& entries : tables_)
    size += entries.size();
  return size;
}
