/*
 * Turns the argument list into a BusOptions, or into a single error line. ParseBusOptions walks
 * the arguments from left to right, pairs each option name with its value and hands both to
 * ParseValue, which checks the value by itself and stores it. Rules that span several options wait
 * for Check after the last argument, so the options may come in any order. The first failure ends
 * the parse, and its reason travels back through the shared error string.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <string_view>

namespace {

constexpr std::uint64_t kMaxBaud = 100'000'000;
// 1 GiB, 1073741824 bytes. The error texts in ParseValue spell out this limit and kMaxBaud as
// digits, so they have to change together.
constexpr std::size_t kMaxRxBuffer = std::size_t(1) << 30;

// Accepts text only when the number fills it completely: "12x", " 12" and "+12" fail, as does a
// value too large for Number. An unsigned Number also refuses a minus sign.
template <class Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseNodes(const std::string& option, std::string_view text, std::vector<int>& nodes,
                std::string& error) {
  std::set<int> seen;
  while (true) {
    const std::size_t comma = text.find(',');
    // Without a comma, find gives npos and substr takes all that is left, which makes this the
    // last field. "3,7" yields 3, then 7; "3," leaves an empty second field, which ParseNumber
    // refuses.
    const std::string_view field = text.substr(0, comma);
    int node = 0;
    if (!ParseNumber(field, node) || node < 0) {
      error = option + ": '" + std::string(field) + "' is not a node number";
      return false;
    }
    if (!seen.insert(node).second) {
      error = option + ": node " + std::to_string(node) + " is given twice";
      return false;
    }
    // Appends in the order given, without sorting.
    nodes.push_back(node);
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

bool ParseStray(std::string_view text, unsigned char& byte) {
  // Needs more than two characters, so a bare "0x" keeps its prefix and fails below, where the
  // parse stops at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  unsigned value = 0;
  // At most two hex digits remain, so value is at most 255 and the cast loses nothing. "0x7F" and
  // "7F" both give 127, and "7" gives 7.
  if (text.size() > 2 || !ParseNumber(text, value, 16)) return false;
  byte = static_cast<unsigned char>(value);
  return true;
}

bool ParseValue(const std::string& name, const std::string& value, BusOptions& options,
                std::string& error) {
  if (name == "--dir") {
    options.dir = value;
  } else if (name == "--nodes" || name == "--no-echo") {
    // Both lists share one parser; name goes along so that the error text shows which option was
    // wrong.
    return ParseNodes(name, value, name == "--nodes" ? options.nodes : options.noEcho, error);
  } else if (name == "--baud") {
    std::uint64_t baud = 0;
    // The upper limit also guarantees that the cast to 32 bits below keeps the value. Zero is
    // refused because in BusOptions it stands for an unpaced bus, which is had by leaving the
    // option out.
    if (!ParseNumber(std::string_view(value), baud) || baud == 0 || baud > kMaxBaud) {
      error = "--baud: '" + value + "' is not a baud rate from 1 to 100000000";
      return false;
    }
    options.baud = static_cast<std::uint32_t>(baud);
  } else if (name == "--drop-every") {
    // Zero is the stored default for dropping nothing, so it cannot be asked for explicitly.
    if (!ParseNumber(std::string_view(value), options.dropEvery) || options.dropEvery == 0) {
      error = "--drop-every: '" + value + "' is not a whole number above 0";
      return false;
    }
  } else if (name == "--stray") {
    unsigned char byte = 0;
    if (!ParseStray(value, byte)) {
      error = "--stray: '" + value + "' is not a byte in hex (00 to FF)";
      return false;
    }
    options.stray = byte;
  } else if (name == "--rx-buffer") {
    if (!ParseNumber(std::string_view(value), options.rxBuffer) || options.rxBuffer == 0 ||
        options.rxBuffer > kMaxRxBuffer) {
      error = "--rx-buffer: '" + value + "' is not a byte count from 1 to 1073741824";
      return false;
    }
  } else if (name == "--log") {
    options.logFile = value;
  } else {
    error = "unknown option '" + name + "'";
    return false;
  }
  return true;
}

// The first of `some` that is not in `all`, or -1.
int FirstNotIn(const std::vector<int>& some, const std::vector<int>& all) {
  for (const int n : some)
    if (std::find(all.begin(), all.end(), n) == all.end()) return n;
  return -1;
}

// Reports only the first broken rule. The result is read from error itself, so error must be empty
// on entry; text left from an earlier failure would make good options fail.
bool Check(const BusOptions& options, std::string& error) {
  if (options.dir.empty())
    error = "--dir is required";
  else if (options.nodes.empty())
    error = "--nodes is required";
  else if (const int node = FirstNotIn(options.noEcho, options.nodes); node >= 0)
    error = "--no-echo: node " + std::to_string(node) + " is not one of --nodes";
  else if (options.collisions && options.baud == 0)
    error = "--collisions needs --baud: bytes collide within one byte time";
  return error.empty();
}

}  // namespace

std::optional<BusOptions> ParseBusOptions(int argc, char** argv, std::string& error) {
  BusOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    // Returns before Check, so --help works without --dir and --nodes. A bad argument ahead of it
    // still fails first.
    if (name == "--help" || name == "-h") {
      options.help = true;
      return options;
    }
    // Handled ahead of the value lookup, since this option takes none and would otherwise swallow
    // the next argument. Written as "--collisions=1" it does not match here and ends as an unknown
    // option in ParseValue.
    if (name == "--collisions") {
      options.collisions = true;
      continue;
    }
    std::string value;
    // Splits at the first equals sign only, so "--dir=/tmp/a=b" gives the name "--dir" and the
    // value "/tmp/a=b". The value has to be copied out before name is cut short.
    if (const std::size_t equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    } else if (name.rfind("--", 0) == 0 && i + 1 < argc) {
      // Takes the next argument whatever it looks like, even one that starts with "--", and moves
      // i past it so that the loop does not read it as an option.
      value = argv[++i];
    } else {
      error = name.rfind("--", 0) == 0 ? name + " needs a value" : "unexpected '" + name + "'";
      return std::nullopt;
    }
    if (!ParseValue(name, value, options, error)) return std::nullopt;
  }
  if (!Check(options, error)) return std::nullopt;
  return options;
}

// The limits and defaults in this text are written by hand: 262144 is the 256 * 1024 of
// BusOptions::rxBuffer and has to follow it when that changes.
std::string BusUsage() {
  return R"(Usage: rs485bus --dir DIR --nodes N[,N...] [--baud RATE] [--drop-every K]
                [--stray HEX] [--collisions] [--no-echo N[,N...]]
                [--rx-buffer BYTES] [--log FILE]

A virtual two-wire RS-485 bus: one pseudo-terminal per node, linked as
DIR/ttyRS<N>. Every byte a node writes reaches every node, the writer
included (its echo), in the order it was written. Prints one line
"node N DIR/ttyRS<N> /dev/pts/M" per node, then "ready".

  --dir DIR         folder for the node links (must exist)
  --nodes N,...     node numbers
  --baud RATE       deliver at RATE baud, 10 bit times a byte (8N1);
                    without it bytes move as fast as the readers take them
  --drop-every K    drop every K-th byte on the wire
  --stray HEX       deliver the byte HEX to every node ahead of each burst
  --collisions      bytes two nodes put on the wire in the same byte time
                    reach every node as their bitwise AND (needs --baud)
  --no-echo N,...   these nodes do not hear what they write themselves, as
                    behind a transceiver whose receiver is off while it sends
  --rx-buffer BYTES the most a node's reader may fall behind by, as a
                    serial driver's receive buffer (about 64 KiB on a real
                    UART); beyond it bytes are overrun (default 262144,
                    besides the few KiB the pty holds itself)
  --log FILE        write every burst: monotonic time in microseconds,
                    the writing node ("stray" for the stray byte), the bytes in hex
  --help            this text

While it runs, it reads commands, one a line, on standard input, and
answers each with one line on standard output:
  unplug N          closes node N's pty and removes its link, as a device
                    that is unplugged (a client holding it sees a hang-up);
                    answers "unplugged N"
  plug N            makes a new pty for node N at the same link; answers
                    "plugged N DIR/ttyRS<N> /dev/pts/M"
A command that cannot be done answers "error: " and the reason. The end of
standard input ends no more than the commands.

While it runs, the bus keeps the lines of its plugged nodes in the file
/tmp/rs485bus-<uid>/<pid>, so that serial port lists can show them.

A node whose reader falls behind never blocks the others: what its queue
(--rx-buffer) cannot take is counted as overrun. SIGTERM or SIGINT removes the links,
prints "node N written W delivered D overrun O" per node and exits 0.
Bad arguments exit 2.
)";
}
