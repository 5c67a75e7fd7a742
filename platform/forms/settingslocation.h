#pragma once
// Where the program's settings are: the INI file and the port devices that
// the command line names for one run, and the user's own settings folder,
// where the INI file goes when no other place holds one.

#include <map>
#include <string>

struct SettingsLocation {
  // The program's INI file for this run, an absolute path; empty: looked for.
  std::string iniFile;
  // Devices of port numbers for this run, ahead of section Ports.
  std::map<int, std::string> portDevices;
};

// The location in force; empty until the program sets one.
const SettingsLocation& CurrentSettingsLocation();
// Puts location in force; gives the one it replaced.
SettingsLocation SetSettingsLocation(SettingsLocation location);

// $XDG_CONFIG_HOME/<program name>, or $HOME/.config/<program name> when that
// variable is unset, empty or not absolute; empty when neither gives a folder.
std::string UserSettingsFolder();
// Creates the user's settings folder (mode 0700, with missing parents) when
// fileName lies directly in it and it is missing; false when that failed.
bool CreateUserSettingsFolderFor(const std::string& fileName);
