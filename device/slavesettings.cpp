/*
 * Moves a window's slave settings between its INI section and a SlaveSettings, and converts
 * address lists to and from text. ReadSlaveSettings starts from the defaults and passes most keys
 * through ReadKey, whose callback parses the text and stores the value only if it is good; a bad
 * one adds a line to `problems` and reading goes on. WriteSlaveSettings writes the same keys back
 * in forms the reader takes.
 */
#include "device/slavesettings.h"

#include <filesystem>

#include "device/numberfield.h"
#include "platform/forms/inifile.h"

namespace {

constexpr uint32_t kLastSlaveAddress = 247;

// Reads one key; calls `take` with its text when the key is present and not empty.
template <class Take>
void ReadKey(TIniFile& ini, const std::string& section, const std::string& key,
             std::vector<std::string>& problems, Take take) {
  // A missing key and an empty one look the same here; both keep the default and are no problem.
  const std::string text = ini.ReadString(section, key, "");
  if (text.empty()) return;
  std::string why;
  if (!take(text, why)) problems.push_back("[" + section + "] " + key + ": " + why);
}

// Leaves `value` alone on failure, so the default set before stays in force. A number taken is at
// most 60000, so it fits an int.
bool TakeMs(const std::string& text, std::string& why, int& value) {
  const auto number = ParseNumberField(text, kMaxSlaveDelayMs);
  if (!number) {
    why = "\"" + text + "\" is not a time from 0 to " + std::to_string(kMaxSlaveDelayMs) + " ms";
    return false;
  }
  value = int(*number);
  return true;
}

}  // namespace

std::string SlaveSection(const std::string& formName) {
  return formName + "-Slave";
}

std::optional<std::vector<uint8_t>> ParseSlaveAddresses(std::string_view text, std::string& why) {
  std::vector<uint8_t> addresses;
  size_t start = 0;
  // Takes one word per pass. "17, 18" gives "17", an empty word between comma and blank, which is
  // skipped, and "18". The last word sets `start` to text.size() + 1, which ends the loop; after a
  // trailing separator one more pass finds an empty word.
  while (start <= text.size()) {
    size_t end = text.find_first_of(", \t", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    const auto address = ParseNumberField(word, kLastSlaveAddress);
    // 0 is within the parser's range but is the broadcast address, which no slave can have as its
    // own.
    if (!address || *address == 0) {
      why = "\"" + std::string(word) + "\" is not a slave address (1 to 247)";
      return std::nullopt;
    }
    // The order of the text is kept, and an address listed twice is stored twice.
    addresses.push_back(uint8_t(*address));
  }
  // Reached with an empty text or one of separators alone, such as ", ".
  if (addresses.empty()) {
    why = "no slave address";
    return std::nullopt;
  }
  return addresses;
}

std::string SlaveAddressesText(const std::vector<uint8_t>& addresses) {
  std::string text;
  for (uint8_t address : addresses)
    text += (text.empty() ? "" : ",") + std::to_string(address);
  return text;
}

std::string SlaveStatusText(const std::vector<uint8_t>& addresses) {
  std::string text = "slave";
  for (size_t i = 0; i < addresses.size(); ++i)
    text += (i ? ", " : " ") + std::to_string(addresses[i]);
  return text;
}

SlaveSettings ReadSlaveSettings(TIniFile& ini, const std::string& formName,
                                std::vector<std::string>& problems) {
  SlaveSettings settings;
  const std::string section = SlaveSection(formName);
  ReadKey(ini, section, "Enabled", problems, [&](const std::string& text, std::string& why) {
    if (text != "0" && text != "1") {
      why = "\"" + text + "\" is not 0 or 1";
      return false;
    }
    settings.enabled = text == "1";
    return true;
  });
  ReadKey(ini, section, "Addresses", problems, [&](const std::string& text, std::string& why) {
    const auto addresses = ParseSlaveAddresses(text, why);
    if (addresses) settings.addresses = *addresses;
    return bool(addresses);
  });
  // Read without ReadKey: any text is taken as a path here, and whether the file can be used shows
  // when it is loaded.
  settings.table = ini.ReadString(section, "Table", "");
  ReadKey(ini, section, "DelayMs", problems, [&](const std::string& text, std::string& why) {
    return TakeMs(text, why, settings.delayMs);
  });
  ReadKey(ini, section, "LateMs", problems, [&](const std::string& text, std::string& why) {
    return TakeMs(text, why, settings.lateMs);
  });
  ReadKey(ini, section, "Fault", problems, [&](const std::string& text, std::string& why) {
    // ParseFault gives none for a text it does not take; the fault set by default then stays and
    // `why` goes into `problems`.
    const auto fault = ParseFault(text, why);
    if (fault) settings.fault = *fault;
    return bool(fault);
  });
  ReadKey(ini, section, "FaultCount", problems, [&](const std::string& text, std::string& why) {
    const auto count = ParseNumberField(text, kMaxSlaveFaultCount);
    if (!count) why = "\"" + text + "\" is not a count of replies (0: until turned off)";
    if (count) settings.faultCount = int(*count);
    return bool(count);
  });
  return settings;
}

void WriteSlaveSettings(TIniFile& ini, const std::string& formName, const SlaveSettings& settings) {
  const std::string section = SlaveSection(formName);
  ini.WriteString(section, "Enabled", settings.enabled ? "1" : "0");
  // Written as "17,18", which ParseSlaveAddresses reads back to the same list.
  ini.WriteString(section, "Addresses", SlaveAddressesText(settings.addresses));
  ini.WriteString(section, "Table", settings.table);
  ini.WriteString(section, "DelayMs", std::to_string(settings.delayMs));
  ini.WriteString(section, "Fault", FaultName(settings.fault));
  ini.WriteString(section, "FaultCount", std::to_string(settings.faultCount));
  ini.WriteString(section, "LateMs", std::to_string(settings.lateMs));
}

std::string SlaveTablePath(const TIniFile& ini, const std::string& table) {
  const std::filesystem::path path(table);
  // An empty name stays empty; joined to the folder it would become the path of the folder itself.
  // With the INI file conf/app.ini, "t.csv" gives conf/t.csv.
  if (table.empty() || path.is_absolute()) return table;
  return (std::filesystem::path(ini.FileName()).parent_path() / path).string();
}
