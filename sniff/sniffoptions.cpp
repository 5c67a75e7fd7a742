/*
 * Turns the command line into one SniffOptions, for a plain recording as well as for Wireshark's
 * extcap calls. ParseSniffOptions walks the arguments, takes each as an action or as an option
 * with a value, and has TakeValue check and store the value. Check runs once at the end, so
 * options may come in any order. The first error ends the parsing and comes back as the action
 * Fail with its text; nothing is printed here.
 */
#include "sniff/sniffoptions.h"

#include <charconv>
#include <cmath>
#include <map>

#include "received/frameindex.h"

namespace {

bool ParseWhole(const std::string& text, long long low, long long high, long long& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character that does not fit, so ptr == end refuses "9600x"; a
  // leading blank or '+' fails too. value may have changed even when the result is false.
  return ec == std::errc() && ptr == end && !text.empty() && value >= low && value <= high;
}

bool ParseDecimal(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars also reads "inf" and "nan", which the last test refuses.
  return ec == std::errc() && ptr == end && !text.empty() && std::isfinite(value);
}

// The options that take a value, and the flags.
const std::map<std::string, std::string>& ValueOptions() {
  // Each text ends the message for a bad value, as in "--baud 20: needs a whole number from 50 to
  // 20000000". TakeValue holds the limits themselves, so change both together.
  static const std::map<std::string, std::string> options = {
      {"--port", "a device"},
      {"--baud", "a whole number from 50 to 20000000"},
      {"--frame-gap", "milliseconds above 0, up to 60000"},
      {"--protocol", "none or modbus-rtu"},
      {"-w", "a file name"},
      {"--rotate-mb", "a whole number of MiB from 1 to 1048576"},
      {"--keep", "a whole number from 1 to 100000"},
      {"--duration", "seconds above 0"},
      {"--extcap-interface", "an interface"},
      {"--fifo", "a FIFO"},
      {"--extcap-version", "a version"},
      {"--extcap-capture-filter", "a filter"},
  };
  return options;
}

SniffOptions Failed(std::string error) {
  SniffOptions options;
  options.action = SniffOptions::Action::Fail;
  options.error = std::move(error);
  return options;
}

// Takes in one option's value; false when the value is not what it needs.
bool TakeValue(SniffOptions& options, const std::string& name, const std::string& value) {
  long long whole = 0;
  double decimal = 0;
  if (name == "--port") {
    if (value.empty()) return false;
    // Ports add up in the order given, which Recording turns into their interface ids; a second
    // --baud replaces the first instead.
    options.ports.push_back(value);
  } else if (name == "--baud") {
    if (!ParseWhole(value, 50, kSniffMaxBaud, whole)) return false;
    options.baud = int(whole);
  } else if (name == "--frame-gap") {
    // Wireshark passes an option left empty as empty: the default.
    if (value.empty()) return true;
    // 0 is refused because it stands for the default gap in the recorder's settings.
    if (!ParseDecimal(value, decimal) || decimal <= 0 || decimal > kMaxUserFrameGapMs) return false;
    options.frameGapMs = decimal;
  } else if (name == "--protocol") {
    if (value != "none" && value != "modbus-rtu") return false;
    options.modbus = value == "modbus-rtu";
  } else if (name == "-w") {
    if (value.empty()) return false;
    options.output = value;
  } else if (name == "--rotate-mb") {
    // The upper limit is 1048576 MiB; Recording shifts it left by 20 in 64 bits, giving 2^40
    // bytes.
    if (!ParseWhole(value, 1, 1 << 20, whole)) return false;
    options.rotateMb = unsigned(whole);
  } else if (name == "--keep") {
    if (!ParseWhole(value, 1, 100000, whole)) return false;
    options.keep = unsigned(whole);
  } else if (name == "--duration") {
    if (!ParseDecimal(value, decimal) || decimal <= 0 || decimal > 1e9) return false;
    options.durationS = decimal;
  } else if (name == "--extcap-interface") {
    options.extcapInterface = value;
  } else if (name == "--fifo") {
    options.fifo = value;
  }
  // --extcap-version and --extcap-capture-filter have no branch: they are accepted and their
  // values dropped. A new entry in ValueOptions without a branch here would be dropped the same
  // way.
  return true;
}

// What is missing or does not fit together for the action; empty when nothing.
std::string Check(const SniffOptions& o) {
  using Action = SniffOptions::Action;
  switch (o.action) {
    case Action::Record:
      if (o.ports.empty()) return "--port is missing: which port to record";
      if (o.baud == 0) return "--baud is missing: the line's baud rate";
      if (o.output.empty()) return "-w is missing: the file to write";
      // CaptureFiles deletes only files of a numbered series, so a count without rotation would
      // have no effect.
      if (o.keep > 0 && o.rotateMb == 0) return "--keep needs --rotate-mb";
      return {};
    case Action::ExtcapDlts:
    case Action::ExtcapConfig:
      if (o.extcapInterface.empty()) return "--extcap-interface is missing";
      return {};
    case Action::ExtcapCapture:
      // The baud rate is not demanded here, since Capture in main.cpp falls back to 9600.
      if (o.extcapInterface.empty()) return "--extcap-interface is missing";
      if (o.fifo.empty()) return "--fifo is missing";
      return {};
    default:
      return {};
  }
}

}  // namespace

SniffOptions ParseSniffOptions(const std::vector<std::string>& arguments) {
  using Action = SniffOptions::Action;
  SniffOptions options;
  // Kept apart from options.action to tell "no action named yet" from a chosen one.
  std::optional<Action> asked;
  const std::map<std::string, Action> actions = {
      {"--help", Action::Help},
      {"-h", Action::Help},
      {"--version", Action::Version},
      {"--extcap-interfaces", Action::ExtcapInterfaces},
      {"--extcap-dlts", Action::ExtcapDlts},
      {"--extcap-config", Action::ExtcapConfig},
      {"--capture", Action::ExtcapCapture},
  };
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> value;
    // Only names with "--" are split, at the first '=': "--baud=9600" gives "--baud" and "9600",
    // while "-w=x" stays whole and is unknown.
    if (const size_t equals = name.find('=');
        name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    // An action with a value, such as "--help=1", falls through to the options and is refused as
    // unknown.
    if (const auto action = actions.find(name); action != actions.end() && !value) {
      // The first action named wins; Wireshark names one at a time.
      if (!asked) asked = action->second;
      continue;
    }
    const auto option = ValueOptions().find(name);
    if (option == ValueOptions().end()) return Failed("unknown option " + arguments[i]);
    if (!value) {
      if (i + 1 == arguments.size()) return Failed(name + " needs " + option->second);
      value = arguments[++i];
    }
    if (!TakeValue(options, name, *value))
      return Failed(name + " " + *value + ": needs " + option->second);
  }
  if (asked) options.action = *asked;
  // Check judges by the action, so the action has to be set before it.
  if (const std::string missing = Check(options); !missing.empty()) return Failed(missing);
  return options;
}

std::string SniffHelp() {
  // main prints this text as it stands. Its option names and defaults are written by hand, to be
  // kept in step with ValueOptions and TakeValue.
  return R"(Usage: varvik-sniff --port DEVICE --baud N -w FILE.pcapng [options]
Records serial ports headless, framed and decoded as varvik's windows do, as
pcapng for Wireshark. Needs no display. SIGTERM, SIGINT and SIGHUP end it with
every file whole.

  --port DEVICE        a device as varvik's [Ports] section names it
                       (/dev/ttyUSB0, an rs485bus node, rfc2217://HOST:PORT,
                       tcp://HOST:PORT); repeat it to record several ports
                       into one file
  --baud N             the line's baud rate (8N1)
  --frame-gap MS       the quiet time that ends a frame (default: 3.5
                       characters, 1.75 ms above 19200 baud; longer on a
                       network port)
  --protocol P         none (default) or modbus-rtu: Wireshark decodes the
                       frames as Modbus RTU, each with varvik's decoded line
                       as its comment and the CRC and timing error bits
  -w FILE              the pcapng file to write; never replaced
  --rotate-mb N        a new numbered file (FILE-00001.pcapng, ...) at N MiB
  --keep N             with --rotate-mb: delete the oldest beyond N files
  --duration S         stop after S seconds
  --help, --version

Wireshark's live capture (extcap): --extcap-interfaces, --extcap-dlts,
--extcap-config and --capture --extcap-interface I --fifo F with the options
above. Link this program into Wireshark's extcap folder to use it.

Exit status: 0 when stopped, 1 when a port or file failed, 2 for bad arguments.
)";
}
