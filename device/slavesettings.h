#pragma once
// A window's slave settings, section "<form>-Slave" of the INI file:
// Enabled=0|1 (off by default), Addresses=17,18, Table=<CSV file>,
// DelayMs=<extra delay before a reply>, Fault=<fault name>, FaultCount=<replies,
// 0 or empty: until turned off>, LateMs=<delay of a late reply, 1500>.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/fault.h"

class TIniFile;

struct SlaveSettings {
  bool enabled = false;
  std::vector<uint8_t> addresses{1};
  std::string table;  // the CSV file's path; relative: to the INI file's folder
  int delayMs = 0;
  Fault fault;
  int faultCount = 0;
  int lateMs = 1500;

  bool operator==(const SlaveSettings&) const = default;
};

// Largest DelayMs and LateMs taken.
inline constexpr int kMaxSlaveDelayMs = 60000;
// Largest FaultCount taken.
inline constexpr int kMaxSlaveFaultCount = 1'000'000;

// "Form1-Slave" for the window "Form1".
std::string SlaveSection(const std::string& formName);
// Slave addresses (1 to 247) separated by commas or blanks, or none with `why` said.
std::optional<std::vector<uint8_t>> ParseSlaveAddresses(std::string_view text, std::string& why);
// "17,18".
std::string SlaveAddressesText(const std::vector<uint8_t>& addresses);
// For the status line: "slave 17, 18".
std::string SlaveStatusText(const std::vector<uint8_t>& addresses);

// Reads the window's section; a bad value keeps its default and is named in
// `problems` ("[Form1-Slave] Addresses: 300 is not a slave address (1 to 247)").
SlaveSettings ReadSlaveSettings(TIniFile& ini, const std::string& formName,
                                std::vector<std::string>& problems);
// Writes every key of the window's section; throws IniWriteError as TIniFile does.
void WriteSlaveSettings(TIniFile& ini, const std::string& formName, const SlaveSettings& settings);
// `table` as a path to open: made absolute against the INI file's folder.
std::string SlaveTablePath(const TIniFile& ini, const std::string& table);
