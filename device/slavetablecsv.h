#pragma once
// A slave table as CSV text, one entry a line: "table,address,value", the
// table one of coil, discrete, input, holding; address and value decimal or
// "0x" hex. Blank lines, lines starting with '#' and a first line
// "table,address,value" are passed over. A file is taken whole or not at all.

#include <optional>
#include <string>
#include <string_view>

#include "device/slavetable.h"

// Why a table file was not taken: the line (counted from 1; 0 for the file
// itself) and the reason.
struct SlaveTableProblem {
  int line = 0;
  std::string why;
  // "line 3: unknown table "coils"", or the reason alone for line 0.
  std::string Text() const;
};

// An address as the file and the table editor take it (0 to 65535), or none with `why` said.
std::optional<uint16_t> ParseSlaveTableAddress(std::string_view text, std::string& why);
// A value for `kind` (0 or 1 for bits, else 0 to 65535), or none with `why` said.
std::optional<uint16_t> ParseSlaveTableValue(SlaveTableKind kind, std::string_view text,
                                             std::string& why);

// Reads `text` into `table`, replacing what it held; on a bad line `table`
// stays as it was and the problem is given.
std::optional<SlaveTableProblem> ParseSlaveTableCsv(std::string_view text, SlaveTable& table);
// The table as CSV: the header line, then every entry by table and address.
std::string SlaveTableCsv(const SlaveTable& table);

// ParseSlaveTableCsv over a file's content; a missing or unreadable file is a problem.
std::optional<SlaveTableProblem> LoadSlaveTableFile(const std::string& fileName, SlaveTable& table);
// Writes SlaveTableCsv(table) to the file atomically; the problem when it cannot.
std::optional<SlaveTableProblem> SaveSlaveTableFile(const std::string& fileName,
                                                    const SlaveTable& table);
