/*
 * Reads and writes the slave's table as CSV text, one "table,address,value" line per entry.
 * Loading reads the file's bytes, then ParseSlaveTableCsv splits them into lines and ParseLine
 * turns each into an entry through the address and value parsers. The first bad line stops the
 * reading and is reported by its number. Saving builds the whole text with SlaveTableCsv before
 * the file is replaced.
 */
#include "device/slavetablecsv.h"

#include <filesystem>
#include <set>
#include <utility>

#include "device/numberfield.h"
#include "platform/forms/atomicfile.h"
#include "platform/forms/filename.h"

namespace {

constexpr std::string_view kHeader = "table,address,value";

struct CsvEntry {
  SlaveTableKind kind;
  uint16_t address;
  uint16_t value;
};

// One line's entry, or why it is none.
std::optional<CsvEntry> ParseLine(std::string_view line, std::string& why) {
  std::string_view fields[3];
  size_t count = 0;
  // `count` ends as the index of the last field, so the number of fields is count + 1: "coil,5,1"
  // leaves it at 2. Fields past the third are counted for the message but not stored, as the array
  // has room for three.
  for (size_t start = 0;; ++count) {
    const size_t comma = line.find(',', start);
    // On the last field `comma` is npos; the length is then far too large and substr cuts it at
    // the end of the line.
    if (count < 3) fields[count] = TrimField(line.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (count + 1 != 3) {
    why = "3 fields expected (table,address,value), found " + std::to_string(count + 1);
    return std::nullopt;
  }
  const auto kind = SlaveTableKindNamed(fields[0]);
  if (!kind) {
    why = "unknown table \"" + std::string(fields[0]) + "\" (coil, discrete, input or holding)";
    return std::nullopt;
  }
  const auto address = ParseSlaveTableAddress(fields[1], why);
  if (!address) return std::nullopt;
  const auto value = ParseSlaveTableValue(*kind, fields[2], why);
  if (!value) return std::nullopt;
  return CsvEntry{*kind, *address, *value};
}

}  // namespace

std::optional<uint16_t> ParseSlaveTableAddress(std::string_view text, std::string& why) {
  const auto address = ParseNumberField(text, 0xFFFF);
  if (!address)
    why = "address \"" + std::string(TrimField(text)) + "\" is not a number from 0 to 65535";
  return address ? std::optional<uint16_t>(uint16_t(*address)) : std::nullopt;
}

std::optional<uint16_t> ParseSlaveTableValue(SlaveTableKind kind, std::string_view text,
                                             std::string& why) {
  // Stricter than SlaveTable::Set, which makes 1 of any value but 0: a coil given as 2 in the file
  // is an error here.
  const uint32_t maximum = HoldsBits(kind) ? 1 : 0xFFFF;
  const auto value = ParseNumberField(text, maximum);
  if (!value)
    why = "value \"" + std::string(TrimField(text)) + "\" is not a number from 0 to " +
          std::to_string(maximum);
  return value ? std::optional<uint16_t>(uint16_t(*value)) : std::nullopt;
}

std::string SlaveTableProblem::Text() const {
  // Line numbers start at 1; 0 marks a problem with the file as a whole, told without a line.
  return line > 0 ? "line " + std::to_string(line) + ": " + why : why;
}

std::optional<SlaveTableProblem> ParseSlaveTableCsv(std::string_view text, SlaveTable& table) {
  // Entries are gathered in a table of their own, so a problem on any line leaves the caller's
  // table as it was.
  SlaveTable read;
  // The kind is part of the key: coil 5 and holding 5 may both be given, coil 5 twice may not.
  std::set<std::pair<SlaveTableKind, uint16_t>> seen;
  int number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = TrimField(text.substr(start, end - start));
    start = end + 1;
    ++number;
    if (line.empty() || line.front() == '#' || (number == 1 && line == kHeader)) continue;
    std::string why;
    const auto entry = ParseLine(line, why);
    if (!entry) return SlaveTableProblem{number, why};
    // A second value for one address would silently hide the first.
    if (!seen.insert({entry->kind, entry->address}).second)
      return SlaveTableProblem{number, std::string(SlaveTableKindName(entry->kind)) + " " +
                                           std::to_string(entry->address) + " given twice"};
    read.Set(entry->kind, entry->address, entry->value);
  }
  // Replaces the old table entirely; addresses the file does not list are gone, and an empty file
  // gives an empty table.
  table = std::move(read);
  return std::nullopt;
}

// Entries come out by kind and then by rising address, so equal tables give the same text, and
// ParseSlaveTableCsv reads it back to an equal table.
std::string SlaveTableCsv(const SlaveTable& table) {
  std::string text = std::string(kHeader) + "\n";
  for (SlaveTableKind kind : kSlaveTableKinds)
    for (const auto& [address, value] : table.EntriesOf(kind))
      text += std::string(SlaveTableKindName(kind)) + "," + std::to_string(address) + "," +
              std::to_string(value) + "\n";
  return text;
}

std::optional<SlaveTableProblem> LoadSlaveTableFile(const std::string& fileName,
                                                    SlaveTable& table) {
  std::error_code error;
  const auto content = ReadFileBytes(fileName);
  // With `error` passed, is_regular_file gives false instead of throwing when the path cannot be
  // examined; a folder is refused here too.
  if (!std::filesystem::is_regular_file(fileName, error) || !content)
    return SlaveTableProblem{0, "the file cannot be read"};
  return ParseSlaveTableCsv(*content, table);
}

std::optional<SlaveTableProblem> SaveSlaveTableFile(const std::string& fileName,
                                                    const SlaveTable& table) {
  if (ReplaceFileAtomically(fileName, SlaveTableCsv(table))) return std::nullopt;
  return SlaveTableProblem{0, "Unable to write to " + FileNameAsText(fileName)};
}
