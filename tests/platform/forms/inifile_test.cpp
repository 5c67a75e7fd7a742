#include "platform/forms/inifile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name = "test.ini") const {
    return dir_.filePath(QString::fromStdString(name)).toStdString();
  }
  void Put(const std::string& content) const { std::ofstream(Path(), std::ios::binary) << content; }
  std::string Get() const {
    std::ifstream in(Path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  QTemporaryDir dir_;
};

// A file as another editor leaves it: comments, odd spacing, mixed case, a
// line without "=", a duplicate section and key, CRLF line breaks.
const std::string kForeign =
    "; settings\r\n"
    "orphan=1\r\n"
    "[Com485-Params]\r\n"
    "  BAUD =  9600  \r\n"
    "just text\r\n"
    ";Port=9\r\n"
    "port=3\r\n"
    "Port=4\r\n"
    "\r\n"
    "[com485-params]\r\n"
    "Extra=5\r\n"
    "[Pos]\r\n"
    "Form1=1,2,3,4\r\n"
    "\r\n";

TEST_F(IniFileTest, ReadFollowsProfileRules) {
  Put(kForeign);
  TIniFile ini(Path());
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Com485-Params", "Baud", "9600"},   // blanks around key and value removed
      {"COM485-PARAMS", "PORT", "3"},      // case ignored, first key wins
      {"Com485-Params", "Extra", "dflt"},  // only the first section is searched
      {"Com485-Params", ";Port", "dflt"},  // a comment is no entry
      {"Com485-Params", "just text", "dflt"},
      {"Com485-Params", "orphan", "dflt"},
      {"Pos", "Form1", "1,2,3,4"},
      {"Pos", "Form2", "dflt"},
      {"Nope", "Form1", "dflt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.expected) << c.section << "/" << c.key;
  }
  EXPECT_EQ(TIniFile(Path("absent.ini")).ReadString("Pos", "Form1", "dflt"), "dflt");
}

TEST_F(IniFileTest, WriteKeepsEveryOtherLine) {
  Put(kForeign);
  TIniFile ini(Path());
  ini.WriteString("com485-PARAMS", "baud", "19200");  // in place, spacing before the value kept
  ini.WriteString("Com485-Params", "CBSetDTR", "1");  // new key: end of the first section
  ini.WriteString("Pos", "Form1_1", "5,6,7,8");       // new key before trailing blank lines
  ini.WriteString("New", "Key", "");                  // new section at the end, empty value
  EXPECT_EQ(Get(),
            "; settings\r\n"
            "orphan=1\r\n"
            "[Com485-Params]\r\n"
            "  BAUD =  19200\r\n"
            "just text\r\n"
            ";Port=9\r\n"
            "port=3\r\n"
            "Port=4\r\n"
            "CBSetDTR=1\r\n"
            "\r\n"
            "[com485-params]\r\n"
            "Extra=5\r\n"
            "[Pos]\r\n"
            "Form1=1,2,3,4\r\n"
            "Form1_1=5,6,7,8\r\n"
            "\r\n"
            "[New]\r\n"
            "Key=\r\n");
  EXPECT_EQ(ini.ReadString("Com485-Params", "Baud", ""), "19200");
  EXPECT_EQ(ini.ReadString("new", "key", "dflt"), "");
}

TEST_F(IniFileTest, WriteCreatesFileAndEndsAnUnterminatedLastLine) {
  TIniFile ini(Path());
  ini.WriteString("Pos", "Form1", "1,2,3,4");
  EXPECT_EQ(Get(), "[Pos]\nForm1=1,2,3,4\n");
  Put("[Pos]\nForm1=0");
  ini.WriteString("Ports", "3", "/dev/ttyUSB0");
  EXPECT_EQ(Get(), "[Pos]\nForm1=0\n[Ports]\n3=/dev/ttyUSB0\n");
}

TEST_F(IniFileTest, LineBreaksInTextAddNoLines) {
  TIniFile ini(Path());
  ini.WriteString("A", "K", "v\n[Evil]\nX=1");
  EXPECT_EQ(Get(), "[A]\nK=v\n");
}

TEST_F(IniFileTest, WriteKeepsFileMode) {
  Put("[A]\nK=1\n");
  ASSERT_EQ(::chmod(Path().c_str(), 0600), 0);
  TIniFile(Path()).WriteString("A", "K", "2");
  struct stat st {};
  ASSERT_EQ(::stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(IniFileTest, FailedWriteThrowsWithFileName) {
  const std::string missingDir = Path("no/such/dir.ini");
  const std::string directory = Path("sub");
  ASSERT_TRUE(QDir(dir_.path()).mkdir("sub"));
  for (const std::string& name : {missingDir, directory, std::string()}) {
    try {
      TIniFile(name).WriteString("A", "K", "1");
      ADD_FAILURE() << "no error for " << name;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to write to " + name);
    }
  }
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 0) << "no temporary file is left";
}

// A writer killed at any moment leaves the old or the new file, never a
// partial one: every round the other lines are intact and N has grown.
TEST_F(IniFileTest, KilledWriterNeverLeavesABrokenFile) {
  const std::string head = "; keep me\n[Other]\nA = 1\n[Counter]\nN=";
  const std::string tail = "\nZ=last\n\n[Pos]\nForm1=1,2,3,4\n";
  Put(head + "0" + tail);
  const std::regex shape(R"(; keep me\n\[Other\]\nA = 1\n\[Counter\]\nN=(\d+))" +
                         std::string(R"(\nZ=last\n\n\[Pos\]\nForm1=1,2,3,4\n)"));
  std::mt19937 random(4);
  long counted = 0;
  const std::string file = Path();
  for (int round = 0; round < 25; ++round) {
    const std::string before = Get();
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(INIFILE_WRITER), const_cast<char*>(file.c_str()), nullptr};
    ASSERT_EQ(::posix_spawn(&pid, INIFILE_WRITER, nullptr, nullptr, argv, environ), 0);
    // Kill it while it writes: once the file has changed, after a random delay.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Get() == before && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own in round " << round;
    const std::string now = Get();
    std::smatch n;
    ASSERT_TRUE(std::regex_match(now, n, shape)) << "round " << round << ":\n" << now;
    EXPECT_GT(std::stol(n[1]), counted) << "round " << round;
    counted = std::stol(n[1]);
    EXPECT_EQ(TIniFile(file).ReadString("Pos", "Form1", ""), "1,2,3,4");
  }
}

}  // namespace
