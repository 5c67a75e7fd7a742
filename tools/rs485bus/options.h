#pragma once
// The command line of rs485bus.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct BusOptions {
  std::string dir;
  std::vector<int> nodes;
  std::vector<int> noEcho;      // nodes that do not hear what they write
  std::uint32_t baud = 0;       // 0: unpaced
  std::uint64_t dropEvery = 0;  // 0: drop nothing
  std::optional<unsigned char> stray;
  bool collisions = false;
  std::size_t rxBuffer = 256 * 1024;  // the most a node's reader may fall behind by
  std::string logFile;
  bool help = false;
};

// The options of argv, or nullopt with error set to a one-line reason.
std::optional<BusOptions> ParseBusOptions(int argc, char** argv, std::string& error);
// The text --help prints.
std::string BusUsage();
