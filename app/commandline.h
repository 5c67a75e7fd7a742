#pragma once
// The program's command line: long options in the GNU form ("--ini FILE" or
// "--ini=FILE"), read with Qt's parser. An option is added in one place:
// its declaration and its reading, both in commandline.cpp.

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "platform/forms/settingslocation.h"

struct CommandLine {
  enum class Action { Run, ShowHelp, ShowVersion, Fail };
  Action action = Action::Run;
  // Fail: what is wrong, in one line.
  QString error;
  // --ini FILE, --port3 DEVICE, --port4 DEVICE.
  SettingsLocation settings;
  // --capture DIR: both windows write what they receive to files there.
  std::optional<std::string> captureFolder;
};

// The exit code of a command line the program cannot run with.
constexpr int kBadCommandLine = 2;

// What the arguments main was given (the program's name first) ask for;
// names of files and devices keep their bytes as given. A relative --ini file
// is taken from the current directory. Needs no application object.
CommandLine ParseCommandLine(int argc, const char* const* argv);
// The same for arguments as text, names in the file system's encoding.
CommandLine ParseCommandLine(const QStringList& arguments);
// The text --help prints; needs the application object (it names the program).
QString CommandLineHelp();
// The text --version prints.
QString VersionText();

// Reads main's command line: puts its settings in force, gives the capture
// folder asked for and -1 to run on, or prints the help, the version, or what
// is wrong (on stderr), and gives the exit code.
int TakeCommandLine(int argc, char** argv, std::optional<std::string>& captureFolder);
