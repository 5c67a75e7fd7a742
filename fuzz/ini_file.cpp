// The INI file: whatever the file held, a value written under a section and
// key reads back, a value read writes back as it was read, and every other
// value written before stays as it was.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "fuzz/fuzzinput.h"
#include "platform/forms/inifile.h"

namespace {

// In a folder of its own, removed at exit.
std::string FileName() {
  static char folder[] = "/tmp/varvik-fuzz-XXXXXX";
  static const std::string name = [] {
    Require(mkdtemp(folder) != nullptr, "no temporary folder");
    std::atexit([] { std::filesystem::remove_all(folder); });
    return std::string(folder) + "/fuzz.ini";
  }();
  return name;
}

// A name from a few characters that matter to the file's syntax.
std::string Name(FuzzInput& in) {
  static const std::string alphabet = "abAB1 =[];#\t\xC3\xA4";
  std::string name;
  for (int n = in.Int(0, 6); n > 0; --n)
    name += alphabet[in.Byte() % alphabet.size()];
  return name;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsTrimmedLine(const std::string& s) {
  return s.find_first_of("\r\n") == std::string::npos &&
         (s.empty() || (!IsBlank(s.front()) && !IsBlank(s.back())));
}

bool IsSectionName(const std::string& s) {
  return !s.empty() && IsTrimmedLine(s) && s.find(']') == std::string::npos;
}

bool IsKeyName(const std::string& s) {
  return !s.empty() && IsTrimmedLine(s) && s.find('=') == std::string::npos && s.front() != '[' &&
         s.front() != ';' && s.front() != '#';
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  std::ofstream(FileName(), std::ios::binary | std::ios::trunc) << in.Text(200);
  TIniFile ini(FileName());
  std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> written;
  std::map<std::pair<std::string, std::string>, std::string> values;
  for (int n = 0; n < 8 && !in.Empty(); ++n) {
    const bool writeBack = in.Flag();
    const std::string section = Name(in), key = Name(in);
    if (writeBack) {
      const std::string read = ini.ReadString(section, key, "\n");
      if (read == "\n" || !IsSectionName(section) || !IsKeyName(key)) continue;
      ini.WriteString(section, key, read);
      Require(ini.ReadString(section, key, "\n") == read,
              "[" + Escaped(section) + "] " + Escaped(key) + " does not write back as read");
    } else {
      const std::string value = in.Text(12);
      if (!IsSectionName(section) || !IsKeyName(key) || !IsTrimmedLine(value)) {
        (void)ini.ReadString(section, key, "");
        continue;
      }
      ini.WriteString(section, key, value);
      const auto id = std::pair(Lower(section), Lower(key));
      written[id] = {section, key};
      values[id] = value;
    }
    for (const auto& [other, names] : written)
      Require(ini.ReadString(names.first, names.second, "\n") == values[other],
              "[" + Escaped(names.first) + "] " + Escaped(names.second) + " lost its value");
  }
  return 0;
}
