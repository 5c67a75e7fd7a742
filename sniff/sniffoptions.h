#pragma once
// varvik-sniff's command line: long options as "--baud 9600" or
// "--baud=9600", "-w FILE". The recording's options and Wireshark's extcap
// calls (--extcap-interfaces, --extcap-dlts, --extcap-config, --capture
// with --fifo) share the same names: --baud, --frame-gap, --protocol.

#include <optional>
#include <string>
#include <vector>

struct SniffOptions {
  enum class Action {
    Record,
    Help,
    Version,
    ExtcapInterfaces,
    ExtcapDlts,
    ExtcapConfig,
    ExtcapCapture,
    Fail
  };
  Action action = Action::Record;
  std::string error;  // Fail: what is wrong, in one line

  std::vector<std::string> ports;  // devices, as [Ports] names them
  int baud = 0;                    // 0: not given
  double frameGapMs = 0;           // 0: 3.5 characters
  bool modbus = false;             // --protocol modbus-rtu
  std::string output;              // -w
  unsigned rotateMb = 0;
  unsigned keep = 0;
  double durationS = 0;  // 0: until a signal

  std::string extcapInterface;
  std::string fifo;
};

// The exit codes: a command line it cannot run with; a recording that could
// not start or that failed.
constexpr int kSniffBadArguments = 2;
constexpr int kSniffFailed = 1;
// The highest baud rate the options take.
constexpr int kSniffMaxBaud = 20'000'000;

// What the arguments (without the program's name) ask for.
SniffOptions ParseSniffOptions(const std::vector<std::string>& arguments);
// The text of --help.
std::string SniffHelp();
