#pragma once
// The lines rs485bus reads on its standard input while it runs.

#include <optional>
#include <string>
#include <string_view>

struct BusCommand {
  enum Kind { Unplug, Plug } kind;
  int node;
};

// The command of one input line ("unplug N", "plug N"; blanks around the
// words allowed), or nullopt with error set to a one-line reason.
std::optional<BusCommand> ParseBusCommand(std::string_view line, std::string& error);

// Splits complete lines off the front of pending; gives false when none is complete.
bool TakeLine(std::string& pending, std::string& line);
