#include "kinicomp/resolveininame.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/forms/inifile.h"
#include "platform/forms/program.h"
#include "platform/forms/settingslocation.h"

namespace {

// An environment variable set (or unset) for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Runs in an empty temporary current directory, with the user's settings
// folder under another temporary folder and no settings from a command line.
class ResolveIniNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    std::filesystem::create_directory(Temp("cwd"));
    std::filesystem::current_path(Temp("cwd"));
    // Qt's own idea of the program file, not the function under test.
    const std::filesystem::path program(
        QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
    programDir_ = program.parent_path().native() + "/";
    programName_ = program.stem().native();
  }
  void TearDown() override {
    SetSettingsLocation({});
    std::filesystem::current_path(saved_);
  }
  std::string Temp(const std::string& name) const {
    return dir_.filePath(name.c_str()).toStdString();
  }
  // The user's settings folder as the base directory rules place it under base.
  std::string UserFolder(const std::string& base) const { return base + "/" + programName_ + "/"; }
  static void Touch(const std::string& name) { std::ofstream(name) << "[A]\n"; }

  QTemporaryDir dir_;
  ScopedVariable config_{"XDG_CONFIG_HOME", Temp("config")};
  std::filesystem::path saved_;
  std::string programDir_, programName_;
};

TEST_F(ResolveIniNameTest, CommandLineThenCurrentFolderThenProgramFolderThenUserFolder) {
  const std::string base = programName_ + ".ini";
  const std::string besideProgram = programDir_ + base;
  std::filesystem::remove(besideProgram);  // left by a run that crashed
  EXPECT_EQ(ResolveIniName("", ".ini"), UserFolder(Temp("config")) + base);
  Touch(besideProgram);
  EXPECT_EQ(ResolveIniName("", ".ini"), besideProgram);
  Touch(base);
  EXPECT_EQ(ResolveIniName("", ".ini"), "./" + base);
  SetSettingsLocation({"/elsewhere/given.ini", {}});
  EXPECT_EQ(ResolveIniName("", ".ini"), "/elsewhere/given.ini");
  // A configured name is not the program's file: the command line leaves it alone.
  EXPECT_EQ(ResolveIniName("setup", ".ini"), UserFolder(Temp("config")) + "setup.ini");
  std::filesystem::remove(besideProgram);
}

TEST_F(ResolveIniNameTest, UserFolderUnlessTheCurrentOneHoldsTheFile) {
  const struct {
    const char* name;
    std::string base;
  } cases[] = {
      {"", programName_ + ".ini"},
      {".cfg", programName_ + ".cfg"},
      {"setup", "setup.ini"},
      {"setup.txt", "setup.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveIniName(c.name, ".ini"), UserFolder(Temp("config")) + c.base) << c.name;
    Touch(c.base);
    EXPECT_EQ(ResolveIniName(c.name, ".ini"), "./" + c.base) << c.name;
  }
  QDir().mkdir("dir.ini");  // a directory of that name is no file
  EXPECT_EQ(ResolveIniName("dir", ".ini"), UserFolder(Temp("config")) + "dir.ini");
}

TEST_F(ResolveIniNameTest, UserFolderFromTheEnvironment) {
  const std::string home = Temp("home");
  const std::string base = programName_ + ".ini";
  const struct {
    std::optional<std::string> config, home;
    std::string file;
  } cases[] = {
      {Temp("config"), home, UserFolder(Temp("config")) + base},
      {std::nullopt, home, UserFolder(home + "/.config") + base},
      {"", home, UserFolder(home + "/.config") + base},
      {"relative/config", home, UserFolder(home + "/.config") + base},  // not absolute: ignored
      {std::nullopt, std::nullopt, programDir_ + base},  // no folder of the user's to be had
  };
  for (const auto& c : cases) {
    const ScopedVariable config("XDG_CONFIG_HOME", c.config);
    const ScopedVariable homeVariable("HOME", c.home);
    EXPECT_EQ(ResolveIniName("", ".ini"), c.file) << c.config.value_or("(unset)");
  }
}

TEST_F(ResolveIniNameTest, FirstStoreCreatesTheUserFolderAndNoOther) {
  const ScopedVariable config("XDG_CONFIG_HOME", Temp("new/config"));
  const std::string file = ResolveIniName("", ".ini");
  EXPECT_FALSE(std::filesystem::exists(Temp("new"))) << "looking creates nothing";
  EXPECT_EQ(TIniFile(file).ReadString("Pos", "Form1", "<absent>"), "<absent>");
  TIniFile(file).WriteString("Pos", "Form1", "1,2,3,4");
  EXPECT_EQ(TIniFile(file).ReadString("Pos", "Form1", "<absent>"), "1,2,3,4");
  struct stat folder {};
  ASSERT_EQ(stat(UserFolder(Temp("new/config")).c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(ResolveIniName("", ".ini"), file);
  // A file given elsewhere in a missing folder stays a failed write.
  EXPECT_THROW(TIniFile(Temp("missing/given.ini")).WriteString("Pos", "Form1", "x"), IniWriteError);
}

TEST_F(ResolveIniNameTest, SeparatorsAndDash) {
  EXPECT_EQ(ResolveIniName("C:\\x\\prog", ".ini"), "C:\\x\\prog");
  EXPECT_EQ(ResolveIniName("/etc/varvik", ".ini"), "/etc/varvik");
  EXPECT_EQ(ResolveIniName(".\\local.ini", ".ini"), ".\\local.ini");
  EXPECT_EQ(ResolveIniName("-", ".ini"), "");
}

// A program in a folder whose name is not ASCII finds, reads and writes the
// INI file beside it: the name reaches the system calls in the file system's
// encoding.
TEST_F(ResolveIniNameTest, ProgramInAFolderWithANonAsciiName) {
  const QString folder = dir_.filePath(QString::fromUtf8("työkalut ä"));
  ASSERT_TRUE(QDir().mkdir(folder));
  const QString probe = folder + "/ininame_probe";
  ASSERT_TRUE(QFile::copy(ININAME_PROBE, probe));
  const std::string ini = QFile::encodeName(probe + ".ini").toStdString();
  std::ofstream(ini) << "[Ports]\n3=/dev/bus3\n";
  QProcess run;
  run.setWorkingDirectory(dir_.path());  // holds no INI file
  run.start(probe, {});
  ASSERT_TRUE(run.waitForFinished(120000)) << "the probe did not end";
  const std::string out = run.readAllStandardOutput().toStdString();
  EXPECT_EQ(out, ini + "\n/dev/bus3\n") << run.readAllStandardError().toStdString();
  EXPECT_EQ(run.exitCode(), 0);
  std::stringstream content;
  content << std::ifstream(ini).rdbuf();
  EXPECT_EQ(content.str(), "[Ports]\n3=/dev/bus3\n[Probe]\nStored=1\n");
}

}  // namespace
