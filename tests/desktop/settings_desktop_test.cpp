// The built program's settings file on a real X server: found in a program
// folder whose name is not ASCII, and its numbers read the same under a
// locale whose decimal separator is ','.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "desktop/varvikdesktop.h"
#include "platform/serial/serialbaud_posix.h"

namespace {

class VarvikSettingsOnDesktop : public VarvikDesktop {
 protected:
  // Starts program in workingDir on the session's display, with the
  // environment's entries and those of extra.
  void StartProgram(const QString& program, const QString& workingDir,
                    const QProcessEnvironment& extra = {}) {
    QProcessEnvironment environment = session_.Environment();
    for (const QString& name : extra.keys())
      environment.insert(name, extra.value(name));
    varvik_.setWorkingDirectory(workingDir);
    varvik_.setProcessChannelMode(QProcess::ForwardedChannels);
    StartChild(varvik_, program, {}, environment);
    ASSERT_TRUE(varvik_.waitForStarted(30000)) << varvik_.errorString().toStdString();
  }

  // Whether both terminal windows show, and nothing else (no question box).
  bool BothTerminalWindowsShow() const {
    std::vector<XWindowId> shown;
    const bool two = WaitForVisibleWindows(2, shown);
    for (const XWindowId window : shown)
      if (windows_->Title(window) != "Varvik") return false;
    return two && VisibleWindows().size() == 2;
  }

  // Whether the program holds the devices of bus nodes 3 and 4 open.
  bool HoldsNodes3And4() const {
    int held = 0;
    const QString fds = QString("/proc/%1/fd").arg(VarvikPid());
    for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::Files | QDir::System)) {
      const std::string target = fd.symLinkTarget().toStdString();
      held += target == bus_.Device(3) || target == bus_.Device(4);
    }
    return held == 2;
  }

  // Ends the program as closing its main window does, and waits for its end.
  void Terminate() {
    ::kill(pid_t(VarvikPid()), SIGTERM);
    ASSERT_TRUE(WaitForEnd()) << "the program did not end";
    EXPECT_TRUE(EndedWithStatusZero());
  }

  QTemporaryDir elsewhere_;  // a working folder that holds no INI file
};

// The program is found in its folder by the file system's bytes of its name,
// so it reads the INI file beside it, opens the bus nodes mapped there and
// stores into that file.
TEST_F(VarvikSettingsOnDesktop, ProgramInAFolderWithANonAsciiNameUsesItsIniFile) {
  const QString folder = dir_.filePath(QString::fromUtf8("työkalut ä"));
  ASSERT_TRUE(QDir().mkdir(folder));
  const QString program = folder + "/varvik";
  ASSERT_TRUE(QFile::copy(VARVIK_PATH, program));
  TIniFile ini(QFile::encodeName(folder + "/varvik.ini").toStdString());
  ini.WriteString("Ports", "3", bus_.Link(3));
  ini.WriteString("Ports", "4", bus_.Link(4));
  ini.WriteString("Com485_1-Params", "Port", "4");

  StartProgram(program, elsewhere_.path());
  EXPECT_TRUE(BothTerminalWindowsShow());
  EXPECT_TRUE(HoldsNodes3And4());
  Terminate();
  EXPECT_EQ(ini.ReadString("Com485-Params", "Port", "<absent>"), "3");
  EXPECT_EQ(ini.ReadString("Com485_1-Params", "Baud", "<absent>"), "9600");
  EXPECT_NE(ini.ReadString("Pos", "Form1", "<absent>"), "<absent>");
  EXPECT_FALSE(QFileInfo::exists(elsewhere_.filePath("varvik.ini")));
}

// Builds the German locale (',' decimal separator, '.' grouping) into folder
// for LOCPATH; empty, or what went wrong.
std::string BuildGermanLocale(const QString& folder) {
  QProcess localedef;
  localedef.setProcessChannelMode(QProcess::MergedChannels);
  localedef.start("localedef", {"-i", "de_DE", "-f", "UTF-8", folder + "/de_DE.UTF-8"});
  if (!localedef.waitForFinished(300000))
    return "localedef did not end: " + localedef.errorString().toStdString();
  if (!QFileInfo::exists(folder + "/de_DE.UTF-8/LC_NUMERIC"))
    return "localedef made no locale: " + localedef.readAll().toStdString();
  return {};
}

// The rate the program set on the device of a bus node; 0 when it cannot be
// seen (the device is open exclusively: only root sees it).
std::uint32_t BaudOf(const std::string& device) {
  const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  std::uint32_t baud = 0;
  if (GetBaudRate(fd, baud) != 0) baud = 0;
  ::close(fd);
  return baud;
}

// "Baud=19,200", as the program stored it under an English locale, is 19200
// under a German one too, and is stored back in the form every locale reads.
TEST_F(VarvikSettingsOnDesktop, StoredBaudRateReadsTheSameUnderAGermanLocale) {
  QTemporaryDir locales;
  const std::string error = BuildGermanLocale(locales.path());
  ASSERT_EQ(error, "");
  QProcessEnvironment german;
  german.insert("LOCPATH", locales.path());
  german.insert("LANG", "de_DE.UTF-8");
  german.insert("LC_ALL", "de_DE.UTF-8");
  QProcess locale;
  locale.setProcessEnvironment(german);
  locale.start("locale", {"-k", "decimal_point", "thousands_sep"});
  ASSERT_TRUE(locale.waitForFinished(60000));
  ASSERT_EQ(locale.readAllStandardOutput().toStdString(),
            "decimal_point=\",\"\nthousands_sep=\".\"\n");

  WriteIni("Com485-Params", "Baud", "19,200");
  WriteIni("Com485_1-Params", "Port", "4");
  StartProgram(VARVIK_PATH, dir_.path(), german);
  EXPECT_TRUE(BothTerminalWindowsShow());
  if (::geteuid() == 0) {
    EXPECT_EQ(BaudOf(bus_.Device(3)), 19200u) << "port 3 runs at the stored rate";
    EXPECT_EQ(BaudOf(bus_.Device(4)), 9600u);
  }
  Terminate();
  EXPECT_EQ(ReadIni("Com485-Params", "Baud"), "19200");
  EXPECT_EQ(ReadIni("Com485_1-Params", "Baud"), "9600");
}

}  // namespace
