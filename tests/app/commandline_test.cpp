// The command line: what each form of argument list asks for, and the one-line
// reason for each the program refuses.
#include "app/commandline.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>

namespace {

using Action = CommandLine::Action;

TEST(CommandLine, OptionsInTheGnuFormSetTheRunsSettings) {
  // Relative names are expected back as absolute ones, resolved against the folder the test runs
  // in.
  const std::string cwd = QDir::currentPath().toStdString();
  const struct {
    QStringList arguments;
    std::string iniFile;
    std::map<int, std::string> ports;
  } cases[] = {
      {{"varvik"}, "", {}},
      {{"varvik", "--ini", "/etc/x.ini"}, "/etc/x.ini", {}},
      {{"varvik", "--ini=x.ini"}, cwd + "/x.ini", {}},            // relative: from here
      {{"varvik", "--ini", "./a/../y.ini"}, cwd + "/y.ini", {}},  // cleaned
      {{"varvik", "--port3", "/dev/ttyUSB0", "--port4=/dev/ttyUSB1"},
       "",
       {{3, "/dev/ttyUSB0"}, {4, "/dev/ttyUSB1"}}},
      {{"varvik", "--port4", "/dev/ttyACM0"}, "", {{4, "/dev/ttyACM0"}}},
  };
  // The case "./a/../y.ini" goes through this folder, so it exists while the cases are parsed. The
  // rmdir after the loop removes it only if it is empty.
  QDir().mkpath("a");
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    const auto shown = c.arguments.join(' ').toStdString();
    EXPECT_EQ(line.action, Action::Run) << shown << ": " << line.error.toStdString();
    EXPECT_EQ(line.settings.iniFile, c.iniFile) << shown;
    EXPECT_EQ(line.settings.portDevices, c.ports) << shown;
  }
  QDir().rmdir("a");
  // Without the option the folder is unset rather than empty; an empty name is refused, as the
  // last test shows.
  EXPECT_EQ(ParseCommandLine({"varvik"}).captureFolder, std::nullopt);
  EXPECT_EQ(ParseCommandLine({"varvik", "--capture", "/tmp/c"}).captureFolder, "/tmp/c");
  EXPECT_EQ(ParseCommandLine({"varvik", "--capture=/tmp/c"}).captureFolder, "/tmp/c");
}

// A name that is not UTF-8 ("caf\xE9" written in Latin-1) reaches the system as given.
TEST(CommandLine, FileAndDeviceNamesKeepTheirBytes) {
  QTemporaryDir dir;
  // The byte E9 followed by a slash is not valid UTF-8, so a detour through decoded text would not
  // give the same name back.
  const std::string folder = dir.path().toStdString() + "/caf\xE9";
  const std::string ini = folder + "/x.ini";
  // These strings own the characters that argv points to, so they have to outlive the parsing
  // call.
  const std::string ini3 = "--ini=" + ini;
  const std::string port4 = "--port4=" + folder + "/ttyRS4";
  const std::string port3 = folder + "/ttyRS3";
  // The folder must really exist, because an INI file whose folder is missing is refused and the
  // run would not reach the comparisons.
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const char* argv[] = {"varvik",  ini3.c_str(),  "--capture",  folder.c_str(),
                        "--port3", port3.c_str(), port4.c_str()};
  // This overload takes a count and raw arguments, as main gets them. The 7 has to match the
  // number of entries in argv, the program name included.
  const CommandLine line = ParseCommandLine(7, argv);
  ASSERT_EQ(line.action, Action::Run) << line.error.toStdString();
  EXPECT_EQ(line.settings.iniFile, ini);
  EXPECT_EQ(line.captureFolder, folder);
  EXPECT_EQ(line.settings.portDevices,
            (std::map<int, std::string>{{3, port3}, {4, folder + "/ttyRS4"}}));
}

TEST(CommandLine, HelpAndVersionComeFirst) {
  EXPECT_EQ(ParseCommandLine({"varvik", "--help"}).action, Action::ShowHelp);
  // Asking for help wins over the other options given with it, and the short form counts as well.
  EXPECT_EQ(ParseCommandLine({"varvik", "-h", "--port3", "/dev/x"}).action, Action::ShowHelp);
  EXPECT_EQ(ParseCommandLine({"varvik", "--version"}).action, Action::ShowVersion);
  EXPECT_EQ(VersionText(), "varvik " VARVIK_VERSION "\n");
  const QString help = CommandLineHelp();
  for (const char* option :
       {"--help", "--version", "--ini <FILE>", "--port3 <DEVICE>", "--port4 <DEVICE>"})
    EXPECT_TRUE(help.contains(option)) << option;
}

// The manual page's synopsis names every option --help lists, with its argument.
TEST(CommandLine, TheManualPageSynopsisListsEveryOption) {
  QFile page(VARVIK_MAN_PAGE);
  ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << VARVIK_MAN_PAGE;
  const QString man = QString::fromUtf8(page.readAll());
  const qsizetype start = man.indexOf(".SH SYNOPSIS");
  ASSERT_GE(start, 0);
  // Only the synopsis section is kept, up to the next heading. The search for that starts one
  // character further on, or it would find the synopsis heading again.
  const QString synopsis = man.mid(start, man.indexOf(".SH", start + 1) - start);
  // The first group takes the option's name and the second its argument if it has one: "--ini
  // <FILE>" gives "ini" and "FILE", while "--help" leaves the second group empty.
  static const QRegularExpression option(R"(--([a-z0-9-]+)(?: <([A-Z]+)>)?)");
  int seen = 0;
  for (const auto& m : option.globalMatch(CommandLineHelp())) {
    // The manual page source writes each hyphen as \- and puts the argument on a line of its own
    // after .IR, so --ini is looked for as "\-\-ini", a line break and ".IR FILE".
    QString expected = "\\-\\-" + m.captured(1);
    if (!m.captured(2).isEmpty()) expected += "\n.IR " + m.captured(2);
    EXPECT_TRUE(synopsis.contains(expected)) << expected.toStdString();
    ++seen;
  }
  // Guards against a pass without a check: if the pattern matched nothing in the help text, the
  // loop would not run at all.
  EXPECT_GE(seen, 6);
}

TEST(CommandLine, RefusedWithTheReason) {
  // The temporary folder serves two cases: its own path is a folder given as a file, and "missing"
  // below it is a folder that does not exist.
  QTemporaryDir dir;
  const struct {
    QStringList arguments;
    QString error;
  } cases[] = {
      {{"varvik", "--bogus"}, "Unknown option 'bogus'."},
      {{"varvik", "-v"}, "Unknown option 'v'."},
      {{"varvik", "--ini"}, "Missing value after '--ini'."},
      {{"varvik", "--port3"}, "Missing value after '--port3'."},
      {{"varvik", "stray"}, "unexpected argument 'stray'"},
      {{"varvik", "--port4="}, "--port4: the device name is empty"},
      {{"varvik", "--capture="}, "--capture: the folder name is empty"},
      {{"varvik", "--capture"}, "Missing value after '--capture'."},
      {{"varvik", "--ini="}, "--ini: the file name is empty"},
      {{"varvik", "--ini", dir.path()}, "--ini: " + dir.path() + " is a folder, not a file"},
      {{"varvik", "--ini", dir.filePath("missing/x.ini")},
       "--ini: the folder of " + dir.filePath("missing/x.ini") + " does not exist"},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.action, Action::Fail) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(line.error, c.error);
  }
}

}  // namespace
