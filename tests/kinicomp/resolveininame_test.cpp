#include "kinicomp/resolveininame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Runs in an empty temporary current directory.
class ResolveIniNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path().toStdString());
    // Qt's own idea of the program file, not the function under test.
    const std::filesystem::path program(
        QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
    programDir_ = program.parent_path().native() + "/";
    programName_ = program.stem().native();
  }
  void TearDown() override { std::filesystem::current_path(saved_); }
  static void Touch(const std::string& name) { std::ofstream(name) << "[A]\n"; }

  QTemporaryDir dir_;
  std::filesystem::path saved_;
  std::string programDir_, programName_;
};

TEST_F(ResolveIniNameTest, ProgramDirectoryUnlessTheCurrentOneHoldsTheFile) {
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
    EXPECT_EQ(ResolveIniName(c.name, ".ini"), programDir_ + c.base) << c.name;
    Touch(c.base);
    EXPECT_EQ(ResolveIniName(c.name, ".ini"), "./" + c.base) << c.name;
  }
  QDir().mkdir("dir.ini");  // a directory of that name is no file
  EXPECT_EQ(ResolveIniName("dir", ".ini"), programDir_ + "dir.ini");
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
