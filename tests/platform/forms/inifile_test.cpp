#include "platform/forms/inifile.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
  std::string Get(const std::string& name = "test.ini") const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  unsigned Mode(const std::string& name = "test.ini") const {
    struct stat st {};
    EXPECT_EQ(::stat(Path(name).c_str(), &st), 0) << name;
    return st.st_mode & 07777;
  }
  QStringList Files() const { return QDir(dir_.path()).entryList(QDir::Files); }
  // The message of the write's error, or "" when it succeeded.
  std::string WriteError(const std::string& name, const std::string& value = "2") const {
    try {
      TIniFile(Path(name)).WriteString("A", "K", value);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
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

// A lone CR ends a line as LF does: a value read never holds one, so it
// writes back as it was read, and a file with CR line breaks keeps them.
TEST_F(IniFileTest, ALoneCrEndsALineAndWhatIsReadWritesBackAsRead) {
  Put("[FormX-Slave]\nTable=a\rb\nDelayMs=5\n");
  TIniFile ini(Path());
  const std::string table = ini.ReadString("FormX-Slave", "Table", "");
  EXPECT_EQ(table, "a");
  ini.WriteString("FormX-Slave", "Table", table);
  EXPECT_EQ(ini.ReadString("FormX-Slave", "Table", ""), table);
  EXPECT_EQ(Get(), "[FormX-Slave]\nTable=a\rb\nDelayMs=5\n");

  Put("[A]\rK=1\rL=2\r");
  EXPECT_EQ(ini.ReadString("A", "K", ""), "1");
  EXPECT_EQ(ini.ReadString("A", "L", ""), "2");
  ini.WriteString("A", "M", "3");
  EXPECT_EQ(Get(), "[A]\rK=1\rL=2\rM=3\r");
}

// Editors that save UTF-8 with a byte-order mark put it before the first section.
TEST_F(IniFileTest, ByteOrderMarkIsReadPastAndKept) {
  const std::string bom = "\xEF\xBB\xBF";
  Put(bom + "[Ports]\n3=/dev/ttyUSB0\n");
  TIniFile ini(Path());
  EXPECT_EQ(ini.ReadString("Ports", "3", ""), "/dev/ttyUSB0");
  ini.WriteString("Ports", "4", "/dev/ttyUSB1");
  EXPECT_EQ(Get(), bom + "[Ports]\n3=/dev/ttyUSB0\n4=/dev/ttyUSB1\n");
}

TEST_F(IniFileTest, ExistingFileKeepsItsModeANewOneFollowsTheUmask) {
  Put("[A]\nK=1\n");
  ASSERT_EQ(::chmod(Path().c_str(), 0600), 0);
  TIniFile(Path()).WriteString("A", "K", "2");
  EXPECT_EQ(Mode(), 0600u);
  for (const auto& [mask, mode] : {std::pair{022u, 0644u}, {077u, 0600u}, {002u, 0664u}}) {
    const mode_t saved = ::umask(mask);
    const std::string name = "new" + std::to_string(mask) + ".ini";
    EXPECT_EQ(WriteError(name), "");
    ::umask(saved);
    EXPECT_EQ(Mode(name), mode) << "umask " << mask;
  }
}

// Also as root: a file without write permission was made read-only on purpose.
TEST_F(IniFileTest, ReadOnlyFileIsRefusedAndStaysAsItIs) {
  Put("[A]\nK=1\n");
  ASSERT_EQ(::chmod(Path().c_str(), 0444), 0);
  EXPECT_EQ(WriteError("test.ini"), "Unable to write to " + Path());
  EXPECT_EQ(Get(), "[A]\nK=1\n");
  EXPECT_EQ(Mode(), 0444u);
  EXPECT_EQ(Files(), QStringList{"test.ini"}) << "no temporary file is left";
}

// A user who may not write the file (here another user's 0644 file in a folder
// everyone may write) must not replace it by a rename in the folder.
TEST_F(IniFileTest, FileTheUserMayNotWriteIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to let the write run as another user";
  Put("[A]\nK=1\n");
  ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0777), 0);
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeEnds[0]);
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(2);
    const std::string message = WriteError("test.ini");
    (void)!::write(pipeEnds[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::string error;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    error.append(buffer, size_t(n));
  ::close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(error, "Unable to write to " + Path());
  EXPECT_EQ(Get(), "[A]\nK=1\n");
}

TEST_F(IniFileTest, SymbolicLinkIsWrittenThroughToItsTarget) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir("real"));
  Put("[A]\nK=1\n");
  ASSERT_TRUE(QFile::rename(QString::fromStdString(Path()), dir_.filePath("real/target.ini")));
  ASSERT_EQ(::symlink("real/target.ini", Path("hop.ini").c_str()), 0);  // relative
  ASSERT_EQ(::symlink(Path("hop.ini").c_str(), Path().c_str()), 0);     // a chain
  ASSERT_EQ(::symlink("real/later.ini", Path("dangling.ini").c_str()), 0);
  EXPECT_EQ(WriteError("test.ini"), "");
  EXPECT_EQ(WriteError("dangling.ini", "3"), "");
  for (const char* link : {"test.ini", "hop.ini", "dangling.ini"})
    EXPECT_TRUE(QFileInfo(dir_.filePath(link)).isSymLink()) << link;
  EXPECT_EQ(Get("real/target.ini"), "[A]\nK=2\n");
  EXPECT_EQ(Get("real/later.ini"), "[A]\nK=3\n");
  ASSERT_EQ(::symlink("loop.ini", Path("loop.ini").c_str()), 0);
  EXPECT_EQ(WriteError("loop.ini"), "Unable to write to " + Path("loop.ini"));
}

// What a killed writer left is removed by the next write; files that are not
// ours, that a live writer holds locked, or that another user owns, stay.
TEST_F(IniFileTest, WriteRemovesOnlyStaleTemporaryFilesOfItsOwn) {
  QStringList kept{"test.ini",
                   "test.ini.backup",
                   "test.ini.tmp-Ab9xY",
                   "test.ini.tmp-Ab9x.z",
                   "other.ini.tmp-Ab9xYz",
                   "test.ini.tmp-live00"};
  if (::geteuid() == 0) kept << "test.ini.tmp-nobody";
  for (const QString& name : kept + QStringList{"test.ini.tmp-Ab9xYz", "test.ini.tmp-000000"})
    std::ofstream(Path(name.toStdString())) << "[A]\nK=1\n";
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(Path("test.ini.tmp-nobody").c_str(), 65534, 65534), 0);
  }
  const int live = ::open(Path("test.ini.tmp-live00").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  EXPECT_EQ(WriteError("test.ini"), "");
  ::close(live);
  kept.sort();
  EXPECT_EQ(Files(), kept);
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
  TIniFile(file).WriteString("Pos", "Form1", "1,2,3,4");
  EXPECT_EQ(Files(), QStringList{"test.ini"}) << "what the killed writers left is gone";
}

}  // namespace
