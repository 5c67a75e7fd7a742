// The built program, run offscreen in a temporary folder whose INI file maps
// ports 3 and 4 to rs485bus nodes: both windows take everything a third node
// writes (their captures hold it byte for byte), and SIGTERM, SIGINT or SIGHUP
// end it as closing its main window does. Its command
// line names another INI file and the ports' devices for one run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QTest>
#include <fstream>
#include <sstream>

#include "support/busfixture.h"

namespace {

class VarvikProcess : public BusFixture {
 protected:
  std::string IniBaseName() const override { return "varvik"; }

  void TearDown() override {
    if (varvik_.state() != QProcess::NotRunning) {
      varvik_.kill();
      varvik_.waitForFinished();
    }
    BusFixture::TearDown();
  }

  void StartVarvik(const QStringList& arguments = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(Dir()) + "/config");
    varvik_.setProcessEnvironment(environment);
    varvik_.setWorkingDirectory(dir_.path());
    varvik_.setProcessChannelMode(QProcess::ForwardedChannels);
    varvik_.start(VARVIK_PATH, arguments);
    ASSERT_TRUE(varvik_.waitForStarted());
  }

  // Whether the program holds the devices of nodes 3 and 4 open.
  bool HoldsBothPorts() const {
    const QString fds = QString("/proc/%1/fd").arg(varvik_.processId());
    int held = 0;
    for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::Files | QDir::System)) {
      const std::string target = fd.symLinkTarget().toStdString();
      held += target == bus_.Device(3) || target == bus_.Device(4);
    }
    return held == 2;
  }

  // The bus's count of bytes delivered to node and lost to its full queue,
  // from the summary it printed when it ended last.
  static std::pair<long, long> DeliveredAndOverrun(const BusProcess& bus, int node) {
    std::pair<long, long> last{-1, -1};
    for (const std::string& line : bus.lines()) {
      std::istringstream fields(line);
      std::string word, written, delivered, overrun;
      int number = 0;
      long w = 0, d = 0, o = 0;
      if (fields >> word >> number >> written >> w >> delivered >> d >> overrun >> o &&
          word == "node" && number == node)
        last = {d, o};
    }
    return last;
  }

  // What waits on node's device after the program let it go.
  std::string LeftOn(int node) {
    PosixSerialPort port;
    EXPECT_TRUE(port.Open(bus_.Link(node)));
    port.SetLineSettings({9600});
    port.SetTimeouts({0, 0, 200, 0, 0});
    std::string left;
    port.Read(1 << 20, left);
    return left;
  }

  QProcess varvik_;
};

// When a file was last written, in nanoseconds.
long long WrittenAt(const std::string& name) {
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return 0;
  return info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec;
}

std::string FileText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sizes of the captured byte files in folder, by name.
std::vector<qint64> CapturedSizes(const QString& folder) {
  std::vector<qint64> sizes;
  for (const QFileInfo& file : QDir(folder).entryInfoList({"port*.bin"}, QDir::Files, QDir::Name))
    sizes.push_back(file.size());
  return sizes;
}

TEST_F(VarvikProcess, ReadsEveryByteAndASignalEndsItStoringItsSettings) {
  // Paced, so that the bus's queues need not hold what the program has not read yet.
  bus_.Stop();
  ASSERT_TRUE(bus_.Start(RS485BUS_PATH, {"--dir", Dir(), "--nodes", "3,4,5", "--baud", "921600"}));
  WriteIni("Ports", "3", bus_.Link(3));
  WriteIni("Ports", "4", bus_.Link(4));
  node5_ = std::make_unique<PosixSerialPort>();
  ASSERT_TRUE(node5_->Open(bus_.Link(5)));
  ASSERT_TRUE(node5_->SetLineSettings({9600}));
  WriteIni("Com485_1-Params", "Port", "4");

  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // What the windows take in goes to their views and, captured, to files.
    const QString captures = QString::fromStdString(Dir()) + QString("/capture-%1").arg(signal);
    ASSERT_TRUE(QDir().mkpath(captures));
    StartVarvik({"--capture", captures});
    // A start that asked a question would hold only one port.
    ASSERT_TRUE(QTest::qWaitFor([&] { return HoldsBothPorts(); }, 30000)) << signal;
    std::string bytes(200 * 1024, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = char(i * 13 + i / 256);
    node5_->SetTimeouts({0, 0, 10000, 0, 10000});
    WriteFromNode5(bytes);
    // Node 5 hears its own bytes back once the bus has delivered them to every node.
    std::string echo;
    node5_->Read(bytes.size(), echo);
    ASSERT_EQ(echo.size(), bytes.size()) << signal;
    // Both windows have taken every byte once their captures hold them all.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return CapturedSizes(captures) == std::vector<qint64>(2, qint64(bytes.size())); },
        30000))
        << signal << ": captured " << ::testing::PrintToString(CapturedSizes(captures));
    const long long iniWritten = WrittenAt(ini_);
    ::kill(varvik_.processId(), signal);
    ASSERT_TRUE(varvik_.waitForFinished(30000));
    EXPECT_EQ(varvik_.exitStatus(), QProcess::NormalExit) << signal;
    EXPECT_EQ(varvik_.exitCode(), 0) << signal;
    EXPECT_GT(WrittenAt(ini_), iniWritten) << signal << ": the settings were not stored";
    EXPECT_EQ(LeftOn(3), "") << signal;
    EXPECT_EQ(LeftOn(4), "") << signal;
    for (const QFileInfo& file : QDir(captures).entryInfoList({"port*.bin"}, QDir::Files))
      EXPECT_TRUE(FileText(file.filePath().toStdString()) == bytes)
          << file.fileName().toStdString() << " differs from what node 5 sent";
  }
  bus_.Stop();
  for (const int node : {3, 4})
    EXPECT_EQ(DeliveredAndOverrun(bus_, node), std::make_pair(3L * 200 * 1024, 0L)) << node;

  EXPECT_EQ(ReadIni("Com485-Params", "Port"), "3");
  EXPECT_EQ(ReadIni("Com485_1-Params", "Port"), "4");
  EXPECT_EQ(ReadIni("Pos", "Form1"), "315,161,469,379");
  EXPECT_EQ(ReadIni("Pos", "Form1_1"), "315,161,469,379");
}

TEST_F(VarvikProcess, CommandLineGivesTheIniFileAndThePortsForTheRun) {
  const std::string given = Dir() + "/given.ini";
  TIniFile(given).WriteString("Ports", "3", "/nonexistent/tty3");
  TIniFile(given).WriteString("Ports", "4", "/nonexistent/tty4");
  TIniFile(given).WriteString("Com485_1-Params", "Port", "4");
  const std::string here = FileText(ini_);
  StartVarvik({"--ini", "given.ini", "--port3", QString::fromStdString(bus_.Link(3)),
               "--port4=" + QString::fromStdString(bus_.Link(4))});
  ASSERT_TRUE(QTest::qWaitFor([&] { return HoldsBothPorts(); }, 30000));
  ::kill(varvik_.processId(), SIGTERM);
  ASSERT_TRUE(varvik_.waitForFinished(30000));
  EXPECT_EQ(varvik_.exitCode(), 0);
  const auto read = [&](const char* section, const char* key) {
    return TIniFile(given).ReadString(section, key, "<absent>");
  };
  EXPECT_EQ(read("Com485-Params", "Port"), "3");
  EXPECT_EQ(read("Pos", "Form1"), "315,161,469,379");
  EXPECT_EQ(read("Ports", "3"), "/nonexistent/tty3");
  EXPECT_EQ(read("Ports", "4"), "/nonexistent/tty4");
  EXPECT_EQ(FileText(ini_), here) << "the current folder's file is not this run's";
  EXPECT_FALSE(QDir(QString::fromStdString(Dir()) + "/config").exists());
}

// Whether the process ignores signal, as /proc says.
bool Ignores(qint64 pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigIgn:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

// Started as nohup starts a program, it keeps ignoring a hang-up.
TEST_F(VarvikProcess, AHangUpIgnoredAtTheStartStaysIgnored) {
  WriteIni("Com485_1-Params", "Port", "4");
  varvik_.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
  StartVarvik();
  // Both ports are held once the program has set its signals up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return HoldsBothPorts(); }, 30000));
  EXPECT_TRUE(Ignores(varvik_.processId(), SIGHUP));
  EXPECT_FALSE(Ignores(varvik_.processId(), SIGTERM));
  ::kill(varvik_.processId(), SIGTERM);
  ASSERT_TRUE(varvik_.waitForFinished(30000));
  EXPECT_EQ(varvik_.exitCode(), 0);
}

// Help, version and a wrong command line need no display: no Qt platform is
// named and none is reachable.
TEST(VarvikCommandLine, HelpVersionAndRefusalWithoutADisplay) {
  const struct {
    QStringList arguments;
    int exitCode;
    const char* out;
    const char* err;
  } cases[] = {
      {{"--version"}, 0, "varvik " VARVIK_VERSION "\n", ""},
      {{"--help"}, 0, "--port3 <DEVICE>", ""},
      {{"--bogus"}, 2, "", "varvik: Unknown option 'bogus'.\nTry 'varvik --help'.\n"},
      {{"--port4"}, 2, "", "varvik: Missing value after '--port4'.\n"},
  };
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(name);
  for (const auto& c : cases) {
    QProcess varvik;
    varvik.setProcessEnvironment(environment);
    varvik.start(VARVIK_PATH, c.arguments);
    ASSERT_TRUE(varvik.waitForFinished(30000));
    const std::string shown = c.arguments.join(' ').toStdString();
    EXPECT_EQ(varvik.exitStatus(), QProcess::NormalExit) << shown;
    EXPECT_EQ(varvik.exitCode(), c.exitCode) << shown;
    const std::string out = varvik.readAllStandardOutput().toStdString();
    const std::string err = varvik.readAllStandardError().toStdString();
    EXPECT_NE(out.find(c.out), std::string::npos) << shown << ": " << out;
    EXPECT_EQ(err.rfind(c.err, 0), 0u) << shown << ": " << err;
    EXPECT_TRUE(c.exitCode != 0 || err.empty()) << shown << ": " << err;
  }
}

}  // namespace
