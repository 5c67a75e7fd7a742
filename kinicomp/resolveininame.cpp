/*
 * Turns a configured INI name into a path by trying places in a fixed order. Names with a
 * separator, "-" and the run's own INI file are settled first. Otherwise a base name is built and
 * looked for on disk, so the result can change as files appear.
 */
#include "kinicomp/resolveininame.h"

#include <filesystem>
#include <system_error>

#include "platform/forms/program.h"
#include "platform/forms/settingslocation.h"

namespace {

constexpr const char* kSeparators = "/\\";

// The path up to and with its last separator.
std::string ExtractFilePath(const std::string& path) {
  const size_t sep = path.find_last_of(kSeparators);
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string ExtractFileName(const std::string& path) {
  return path.substr(ExtractFilePath(path).size());
}

// The file name's extension, dot included, or empty.
std::string ExtractFileExt(const std::string& path) {
  // Only the file name is searched, so the dot in "a.d/prog" starts no extension.
  const std::string name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string WithoutExt(const std::string& path) {
  return path.substr(0, path.size() - ExtractFileExt(path).size());
}

bool FileExists(const std::string& name) {
  // With an error_code these checks return false on failure instead of throwing.
  std::error_code error;
  return std::filesystem::exists(name, error) && !std::filesystem::is_directory(name, error);
}

// An installed program's folder is not the user's to write: without a file
// there, the user's settings folder holds it.
std::string BesideProgramElseUserFolder(const std::string& besideProgram, const std::string& base) {
  const std::string userFolder = UserSettingsFolder();
  // Without a settings folder the path beside the program is returned even if no file is there.
  if (FileExists(besideProgram) || userFolder.empty()) return besideProgram;
  return userFolder + "/" + base;
}

}  // namespace

std::string ResolveIniName(const std::string& name, const std::string& defaultExt) {
  const bool dotted = !name.empty() && name.front() == '.';
  const std::string ext = dotted ? name : defaultExt;
  if (name.find_first_of(kSeparators) != std::string::npos) return name;
  if (name == "-") return {};
  if (name.empty() && !CurrentSettingsLocation().iniFile.empty())
    return CurrentSettingsLocation().iniFile;
  const std::string program = ProgramFileName();
  // For the program "/opt/app/tool.exe" and defaultExt ".ini", an empty name leads to "tool.ini"
  // and the name ".cfg" to "tool.cfg".
  std::string base = (name.empty() || dotted) ? WithoutExt(ExtractFileName(program)) : name;
  if (ExtractFileExt(base).empty()) base += ext;
  if (FileExists("./" + base)) return "./" + base;
  return BesideProgramElseUserFolder(ExtractFilePath(program) + base, base);
}
