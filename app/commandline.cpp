/*
 * Turns main's arguments into a CommandLine and acts on it. Arguments pass through Qt's parser as
 * Latin-1 text, one character a byte, and file and device names are turned back into the same
 * bytes afterwards. ParseCommandLine decides the action and leaves the program's settings alone;
 * TakeCommandLine then puts the settings in force or prints. Parsing and help both build their
 * parser with DeclareOptions, so the options accepted and the options listed stay the same.
 */
#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/forms/filename.h"

namespace {

const QCommandLineOption kHelp({"h", "help"}, "Show this help and exit.");
const QCommandLineOption kVersion("version", "Show the version and exit.");
const QCommandLineOption kIni("ini",
                              "Keep the settings in FILE (created when the first setting is "
                              "stored) instead of varvik.ini.",
                              "FILE");
const QCommandLineOption kPort3("port3",
                                "Open DEVICE as port 3 for this run; section [Ports] of the "
                                "settings is left as it is.",
                                "DEVICE");
const QCommandLineOption kPort4("port4", "Open DEVICE as port 4 for this run, as --port3 does.",
                                "DEVICE");
const QCommandLineOption kCapture("capture",
                                  "Both windows write what they receive to files in DIR "
                                  "(port3-YYYYMMDD-HHMMSS.bin, ...).",
                                  "DIR");

void DeclareOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(
      "Two terminal windows on serial ports 3 and 4, for trying out RS-232 links\n"
      "and two-wire RS-485 buses by hand. Settings: see varvik(1).");
  // A single dash introduces one-letter options here: "-ini" is read as -i -n -i and refused, so
  // long names need two dashes.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  for (const QCommandLineOption& option : {kHelp, kVersion, kIni, kPort3, kPort4, kCapture})
    parser.addOption(option);
}

// The parser sees each byte of an argument as one character (Latin-1), so
// that names reach the system calls as the bytes they were given, whatever
// their encoding.
QString AsParserText(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

// Undoes AsParserText. It fits only text that came from there, since a character above 0xFF has no
// Latin-1 byte.
std::string BytesOf(const QString& parserText) {
  return parserText.toLatin1().toStdString();
}

// An argument's bytes as the user reads them.
QString Shown(const QString& parserText) {
  return FileNameToQString(BytesOf(parserText));
}

bool IsFolder(const std::string& path) {
  // With an error code passed, a missing or unreadable path gives false instead of an exception.
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

// The --ini file as an absolute path; error set when it cannot be one.
std::string IniFile(const QString& given, QString& error) {
  if (given.isEmpty()) {
    error = "--ini: the file name is empty";
    return {};
  }
  std::string path = BytesOf(given);
  if (path.front() != '/') path = std::filesystem::current_path().string() + "/" + path;
  // Cleaning goes by '/' and '.', which every byte of the name keeps around it.
  path = BytesOf(QDir::cleanPath(AsParserText(path)));
  if (IsFolder(path)) {
    error = QString("--ini: %1 is a folder, not a file").arg(Shown(given));
    return {};
  }
  // Takes the part before the last slash: "/home/u/a.ini" gives "/home/u". For "/a.ini" the slash
  // is at 0, and the minimum length of 1 keeps "/" instead of an empty path. The file itself need
  // not exist, but its folder must.
  if (!IsFolder(path.substr(0, std::max<size_t>(path.rfind('/'), 1)))) {
    error = QString("--ini: the folder of %1 does not exist").arg(Shown(given));
    return {};
  }
  return path;
}

bool ReadPortDevice(const QCommandLineParser& parser, const QCommandLineOption& option, int port,
                    SettingsLocation& settings, QString& error) {
  // An option that was not given counts as success and leaves the settings untouched.
  if (!parser.isSet(option)) return true;
  const QString device = parser.value(option);
  if (device.isEmpty()) {
    error = QString("--%1: the device name is empty").arg(option.names().constFirst());
    return false;
  }
  settings.portDevices[port] = BytesOf(device);
  return true;
}

// Stops at the first bad option, so error describes that one. The settings may be half filled by
// then; TakeCommandLine does not use them after Fail.
bool ReadOptions(const QCommandLineParser& parser, CommandLine& line) {
  if (parser.isSet(kIni)) {
    line.settings.iniFile = IniFile(parser.value(kIni), line.error);
    if (!line.error.isEmpty()) return false;
  }
  if (parser.isSet(kCapture)) {
    if (parser.value(kCapture).isEmpty()) {
      line.error = "--capture: the folder name is empty";
      return false;
    }
    line.captureFolder = BytesOf(parser.value(kCapture));
  }
  return ReadPortDevice(parser, kPort3, 3, line.settings, line.error) &&
         ReadPortDevice(parser, kPort4, 4, line.settings, line.error);
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments << AsParserText(argv[i]);
  QCommandLineParser parser;
  DeclareOptions(parser);
  CommandLine line;
  // The order of these tests sets what wins. An unknown option fails even beside --help, but
  // --help and --version come before the checks on stray arguments and option values, so "--help
  // --ini=" still shows the help.
  if (!parser.parse(arguments)) {
    line.action = CommandLine::Action::Fail;
    line.error = Shown(parser.errorText());
  } else if (parser.isSet(kHelp)) {
    line.action = CommandLine::Action::ShowHelp;
  } else if (parser.isSet(kVersion)) {
    line.action = CommandLine::Action::ShowVersion;
  } else if (!parser.positionalArguments().isEmpty()) {
    line.action = CommandLine::Action::Fail;
    line.error =
        QString("unexpected argument '%1'").arg(Shown(parser.positionalArguments().constFirst()));
  } else if (!ReadOptions(parser, line)) {
    line.action = CommandLine::Action::Fail;
  }
  return line;
}

CommandLine ParseCommandLine(const QStringList& arguments) {
  std::vector<std::string> bytes;
  for (const QString& argument : arguments)
    bytes.push_back(FileNameFromQString(argument));
  // Pointers are taken only once bytes is complete: a vector that grows moves its strings, and a
  // short string's characters can move with it.
  std::vector<const char*> argv;
  for (const std::string& argument : bytes)
    argv.push_back(argument.c_str());
  return ParseCommandLine(int(argv.size()), argv.data());
}

QString CommandLineHelp() {
  QCommandLineParser parser;
  DeclareOptions(parser);
  return parser.helpText();
}

QString VersionText() {
  return QString("varvik %1\n").arg(VARVIK_VERSION);
}

// main treats a result of 0 or more as its exit code, so -1 is the one value that lets the program
// go on.
int TakeCommandLine(int argc, char** argv, std::optional<std::string>& captureFolder) {
  CommandLine line = ParseCommandLine(argc, argv);
  switch (line.action) {
    case CommandLine::Action::Run:
      SetSettingsLocation(std::move(line.settings));
      captureFolder = std::move(line.captureFolder);
      return -1;
    case CommandLine::Action::ShowHelp: {
      // Lives only while the help is printed. The Run path creates none, because Qt allows a
      // single application object and main makes its own afterwards.
      const QCoreApplication application(argc, argv);
      std::fputs(qPrintable(CommandLineHelp()), stdout);
      return 0;
    }
    case CommandLine::Action::ShowVersion:
      std::fputs(qPrintable(VersionText()), stdout);
      return 0;
    case CommandLine::Action::Fail:
      std::fprintf(stderr, "varvik: %s\nTry 'varvik --help'.\n", qPrintable(line.error));
      return kBadCommandLine;
  }
  return kBadCommandLine;
}
