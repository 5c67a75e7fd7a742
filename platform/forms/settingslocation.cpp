/*
 * Keeps the settings location in force in one function-local static, and works out the user's
 * settings folder from the environment and the program's file name. Nothing of the folder is
 * cached: CreateUserSettingsFolderFor asks UserSettingsFolder again, so a changed environment
 * counts from the next call.
 */
#include "platform/forms/settingslocation.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/forms/program.h"

namespace {

SettingsLocation& Current() {
  static SettingsLocation location;
  return location;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// mkdir -p with mode 0700 for each folder it makes, as the base directory
// rules ask for a missing configuration folder.
bool MakeFolders(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return true;
  // Parents come first because mkdir makes one level at a time. The root is its own parent, which
  // ends the recursion there.
  if (folder.has_parent_path() && folder.parent_path() != folder &&
      !MakeFolders(folder.parent_path()))
    return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

const SettingsLocation& CurrentSettingsLocation() {
  return Current();
}

SettingsLocation SetSettingsLocation(SettingsLocation location) {
  // The old value is moved out before the new one goes in, so the caller can hand the result back
  // later to restore it.
  SettingsLocation previous = std::move(Current());
  Current() = std::move(location);
  return previous;
}

std::string UserSettingsFolder() {
  std::string base = Environment("XDG_CONFIG_HOME");
  if (base.empty() || base.front() != '/') {
    const std::string home = Environment("HOME");
    if (home.empty()) return {};
    base = home + "/.config";
  }
  // stem() drops the last extension: /opt/demo.bin with HOME=/home/u and no XDG_CONFIG_HOME gives
  // /home/u/.config/demo.
  const std::string program = std::filesystem::path(ProgramFileName()).stem().string();
  return base + "/" + program;
}

bool CreateUserSettingsFolderFor(const std::string& fileName) {
  const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
  const std::string user = UserSettingsFolder();
  // A file in another folder, or deeper below this one, is no failure: it gives true and nothing
  // is created.
  if (user.empty() || folder != std::filesystem::path(user)) return true;
  return MakeFolders(folder);
}
