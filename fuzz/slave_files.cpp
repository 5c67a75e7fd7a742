// What a simulated slave reads from files: a slave table's CSV, the answer
// rules and the slave settings. What loads, saves and loads again is the same;
// what the settings file is given is read back as it was written.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "device/answerrules.h"
#include "device/slavesettings.h"
#include "device/slavetablecsv.h"
#include "fuzz/fuzzinput.h"
#include "platform/forms/inifile.h"

namespace {

// In a folder of its own, removed at exit.
std::string IniName() {
  static char folder[] = "/tmp/varvik-fuzz-XXXXXX";
  static const std::string name = [] {
    Require(mkdtemp(folder) != nullptr, "no temporary folder");
    std::atexit([] { std::filesystem::remove_all(folder); });
    return std::string(folder) + "/slave.ini";
  }();
  return name;
}

void CheckCsv(const std::string& text) {
  SlaveTable table;
  if (ParseSlaveTableCsv(text, table)) return;
  const std::string saved = SlaveTableCsv(table);
  SlaveTable again;
  Require(!ParseSlaveTableCsv(saved, again), "a saved table does not load");
  Require(again == table, "a saved table loads other entries");
  Require(SlaveTableCsv(again) == saved, "saving twice differs");
}

// What an INI value can hold: one line, no blanks at its ends.
bool IsIniValue(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return text.find_first_of("\r\n") == std::string_view::npos &&
         (text.empty() || (!blank(text.front()) && !blank(text.back())));
}

void CheckRule(TIniFile& ini, const std::string& text) {
  if (!IsIniValue(text)) return;
  std::string why;
  const auto rule = ParseAnswerRule("1", text, why);
  ini.WriteString(AnswersSection("Form1"), "1", text);
  const AnswerRules rules = ReadAnswerRules(ini, "Form1");
  Require(rules.Rules().size() + rules.Problems().size() == 1, "one rule not read as one");
  Require(rules.Rules().size() == size_t(rule.has_value()), "a rule read back otherwise");
  if (rule)
    Require(rules.Rules()[0].pattern == rule->pattern && rules.Rules()[0].reply == rule->reply,
            "a rule reads back otherwise");
}

SlaveSettings SettingsFrom(FuzzInput& in) {
  SlaveSettings settings;
  settings.enabled = in.Flag();
  settings.addresses.clear();
  for (int n = in.Int(1, 4); n > 0; --n)
    settings.addresses.push_back(uint8_t(in.Int(1, 247)));
  settings.delayMs = in.Int(0, kMaxSlaveDelayMs);
  settings.lateMs = in.Int(0, kMaxSlaveDelayMs);
  settings.fault = {FaultKind(in.Int(0, 7)), 0};
  if (settings.fault.kind == FaultKind::Exception)
    settings.fault.exceptionCode = uint8_t(in.Int(1, 255));
  settings.faultCount = in.Int(0, kMaxSlaveFaultCount);
  settings.table = in.Text(40);
  return settings;
}

SlaveSettings ReadBack(TIniFile& ini, std::vector<std::string>& problems) {
  return ReadSlaveSettings(ini, "Form1", problems);
}

// Settings written read back as they were.
void CheckWritten(TIniFile& ini, const SlaveSettings& settings) {
  WriteSlaveSettings(ini, "Form1", settings);
  std::vector<std::string> problems;
  const SlaveSettings read = ReadBack(ini, problems);
  Require(problems.empty(), "written settings read with a problem: " +
                                (problems.empty() ? std::string() : problems.front()));
  Require(read == settings, "written settings read back otherwise");
}

// Whatever the file holds, the settings read from it are written and read again alike.
void CheckFile(const std::string& content) {
  std::ofstream(IniName(), std::ios::binary | std::ios::trunc) << content;
  TIniFile ini(IniName());
  std::vector<std::string> problems;
  const SlaveSettings first = ReadBack(ini, problems);
  WriteSlaveSettings(ini, "Form1", first);
  problems.clear();
  const SlaveSettings again = ReadBack(ini, problems);
  Require(again == first, "settings read, written and read again differ (table \"" +
                              Escaped(first.table) + "\" became \"" + Escaped(again.table) + "\")");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  TIniFile ini(IniName());
  switch (in.Byte() % 4) {
    case 0:
      CheckCsv(in.Rest());
      break;
    case 1:
      CheckRule(ini, in.Rest());
      break;
    case 2: {
      SlaveSettings settings = SettingsFrom(in);
      if (IsIniValue(settings.table)) CheckWritten(ini, settings);
      break;
    }
    default:
      CheckFile(in.Rest());
      break;
  }
  return 0;
}
