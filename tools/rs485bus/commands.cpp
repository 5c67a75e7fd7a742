/*
 * Turns command text into commands: TakeLine cuts a complete line off the pending bytes, and
 * ParseBusCommand checks its words but not whether the node exists.
 */
#include "commands.h"

#include <charconv>
#include <sstream>

std::optional<BusCommand> ParseBusCommand(std::string_view line, std::string& error) {
  std::istringstream words{std::string(line)};
  std::string verb, number, extra;
  // A missing word stays empty; a third one is read only so that it can be refused.
  words >> verb >> number >> extra;
  BusCommand command{BusCommand::Unplug, 0};
  if (verb == "plug") {
    command.kind = BusCommand::Plug;
  } else if (verb != "unplug") {
    error = "unknown command '" + std::string(line) + "'";
    return std::nullopt;
  }
  const auto [end, failed] =
      std::from_chars(number.data(), number.data() + number.size(), command.node);
  // For "plug 7x" the parse stops at the x, so end falls short of the word's end and the line is
  // refused.
  if (number.empty() || failed != std::errc() || end != number.data() + number.size() ||
      !extra.empty()) {
    error = verb + " needs one node number: '" + std::string(line) + "'";
    return std::nullopt;
  }
  return command;
}

bool TakeLine(std::string& pending, std::string& line) {
  const std::size_t newline = pending.find('\n');
  if (newline == std::string::npos) return false;
  line = pending.substr(0, newline);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  pending.erase(0, newline + 1);
  return true;
}
