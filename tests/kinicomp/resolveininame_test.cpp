#include "kinicomp/resolveininame.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "platform/forms/program.h"

namespace {

// Runs in an empty temporary current directory.
class ResolveIniNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path().toStdString());
    const std::filesystem::path program(ProgramFileName());
    programDir_ = program.parent_path().string() + "/";
    programName_ = program.stem().string();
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

}  // namespace
