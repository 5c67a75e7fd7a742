// varvik-sniff as a person runs it, with no display: it records a Modbus
// poll between peers nobody here wrote on rs485bus, rotates, ends whole on
// each signal, and refuses what it cannot do. Debian's tshark reads the files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <thread>

#include "busprocess.h"
#include "modbus/crc.h"
#include "platform/serial/serialport_posix.h"
#include "support/modbuspeer.h"
#include "support/serialservers.h"
#include "support/tshark.h"

namespace {

using namespace std::chrono_literals;

// Slow enough that a busy machine does not split a frame at the gap.
constexpr int kBaud = 1200;

// The environment of a machine without a display.
QProcessEnvironment Headless() {
  // Works on a copy, so the test's own environment stays as it is. QT_QPA_PLATFORM goes too, or a
  // platform plugin chosen for the test run would reach the child.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(name);
  return environment;
}

// Follows symbolic links, and takes a failure of stat for any reason as absence.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Whether a varvik-sniff holds the device open, as /proc says.
bool SniffHolds(const std::string& device) {
  // Entries of /proc that are not processes have no exe link, so their target is empty and they
  // are skipped. The device is compared with the target of each descriptor's link, which names the
  // real device node; callers therefore pass bus_.Device() and not bus_.Link(). A process whose
  // links cannot be read counts as not holding it.
  for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
    if (!QFileInfo("/proc/" + pid + "/exe").symLinkTarget().endsWith("/varvik-sniff")) continue;
    const QString fds = "/proc/" + pid + "/fd";
    for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
      if (fd.symLinkTarget().toStdString() == device) return true;
  }
  return false;
}

// Gives lowercase digits without separators, the form in which tshark prints data.data: "abc"
// becomes "616263". The loop variable is unsigned because a negative char would index outside the
// digits.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : bytes)
    hex += std::string{digits[c >> 4], digits[c & 15]};
  return hex;
}

// Runs a fresh bus for each test and owns the recorder under test. Tests that record listen on
// node 3, directly or through a server. The slave sits on node 4, mbpoll on node 5, and node 6
// sends raw bytes. Subclasses change the baud rate or the bus's user through virtual functions;
// these take effect because gtest calls SetUp after the constructor is done.
class SniffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/bus"));
    std::vector<std::string> bus = {"--dir",     Dir() + "/bus", "--nodes",
                                    "3,4,5,6",   "--baud",       std::to_string(BusBaud()),
                                    "--no-echo", "4,5"};
    // Has to come after the bus folder is made, because an override may change that folder's
    // permissions.
    const std::vector<std::string> user = BusUser();
    // The program is put in front first and the user command in front of that, giving "setpriv
    // options rs485bus arguments". With no user command, the bus program itself is bus.front().
    bus.insert(bus.begin(), RS485BUS_PATH);
    bus.insert(bus.begin(), user.begin(), user.end());
    ASSERT_TRUE(bus_.Start(bus.front(), std::vector<std::string>(bus.begin() + 1, bus.end())))
        << (bus_.lines().empty() ? std::string("no output") : bus_.lines().back());
  }
  // The command that runs the bus as another user; none: as the test's.
  virtual std::vector<std::string> BusUser() { return {}; }
  void TearDown() override {
    // A failed assertion can leave the recorder running. It is ended before the bus whose node it
    // has open.
    if (sniff_.state() != QProcess::NotRunning) {
      sniff_.kill();
      sniff_.waitForFinished();
    }
    bus_.Stop();
  }
  virtual int BusBaud() const { return kBaud; }

  std::string Dir() const { return dir_.path().toStdString(); }

  // Starts varvik-sniff and waits until it has begun its file.
  void StartSniff(const QStringList& arguments, const std::string& firstFile) {
    sniff_.setProcessEnvironment(Headless());
    sniff_.setWorkingDirectory(dir_.path());
    sniff_.start(SNIFF_PATH, arguments);
    ASSERT_TRUE(sniff_.waitForStarted());
    // Waits up to 500 times 10 ms, about five seconds. waitForFinished returns true once the
    // process has ended, so a recorder that refuses to start fails here at once, with its error
    // text, and not after the full wait.
    for (int i = 0; i < 500 && !Exists(firstFile); ++i) {
      if (sniff_.waitForFinished(10)) break;
    }
    ASSERT_TRUE(Exists(firstFile)) << sniff_.readAllStandardError().toStdString();
  }
  // Ends it with signal; gives its exit code.
  int EndSniff(int signal) {
    ::kill(pid_t(sniff_.processId()), signal);
    // EXPECT and not ASSERT, because gtest's ASSERT macros only work in functions that return
    // void.
    EXPECT_TRUE(sniff_.waitForFinished(30000));
    // A process that dies of the signal itself reports CrashExit, so this shows that the recorder
    // caught the signal and left by its own path.
    EXPECT_EQ(sniff_.exitStatus(), QProcess::NormalExit);
    return sniff_.exitCode();
  }

  void WriteFromNode6(const std::string& bytes) {
    // O_NOCTTY keeps the node from becoming the test's controlling terminal.
    const int fd = ::open(bus_.Link(6).c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // write may take fewer bytes than offered, so the loop goes on from where the last call
    // stopped.
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      ASSERT_GT(n, 0);
      done += size_t(n);
    }
    // The bus takes the bytes before the node closes.
    ::tcdrain(fd);
    ::close(fd);
  }

  // Declared first and therefore destroyed last, after the processes that use the folder.
  QTemporaryDir dir_;
  BusProcess bus_;
  QProcess sniff_;
};

// Records two polls and one damaged frame, then reads the file twice with tshark: once for the
// decoded fields and once with Wireshark's CRC check turned on.
TEST_F(SniffTest, RecordsALibraryPollHeadlessAsWiresharkDecodesIt) {
  const std::string file = Dir() + "/poll.pcapng";
  StartSniff({"--port", QString::fromStdString(bus_.Link(3)), "--baud", QString::number(kBaud),
              "--protocol", "modbus-rtu", "-w", QString::fromStdString(file)},
             file);
  LibrarySlave slave(bus_.Link(4), kBaud, 1, 60'000);
  ASSERT_TRUE(slave.Ok());
  const auto poll = [this](const QStringList& more) {
    QProcess mbpoll;
    // With -1 mbpoll polls once, and with -0 it counts registers from 0, so the number after -r is
    // the reference tshark shows. The unit after -a is the 1 expected in the first column.
    mbpoll.start("mbpoll", QStringList{"-m", "rtu", "-b", QString::number(kBaud), "-P", "none",
                                       "-a", "1", "-1", "-0", "-o", "0.5"}
                               << more << QString::fromStdString(bus_.Link(5)));
    EXPECT_TRUE(mbpoll.waitForFinished(10000));
    // Keeps the polls apart on the line. At 1200 baud and ten bits a character, the 3.5 characters
    // that end a Modbus RTU frame take about 29 ms.
    QThread::msleep(100);
    return mbpoll.readAllStandardOutput().toStdString();
  };
  // The slave answers register n with 100 + n here, so registers 2 and 3 give 102 and 103.
  EXPECT_NE(poll({"-r", "2", "-c", "2"}).find("[2]: \t102"), std::string::npos);
  poll({"-r", "40", "-c", "1"});  // Illegal Data Address
  // A request to unit 1, function 3, for one register from 0. The length 6 is given because the
  // bytes contain zeros, at which a plain C string would end.
  std::string broken = WithModbusCrc(std::string("\x01\x03\x00\x00\x00\x01", 6));
  // One flipped bit in the last CRC byte spoils the checksum and leaves the request readable, so
  // tshark still decodes unit, function, register and count.
  broken.back() ^= 0x01;
  WriteFromNode6(broken);
  // The eight bytes need about 67 ms at 1200 baud, so the frame is through before the recorder is
  // told to stop.
  QThread::msleep(200);
  EXPECT_EQ(EndSniff(SIGTERM), 0) << sniff_.readAllStandardError().toStdString();

  // The order matters: the checks below address columns by position. Columns 0 to 6 are compared
  // exactly, 7 is the comment and 8 the CRC status.
  const std::vector<std::string> fields = {"mbrtu.unit_id",
                                           "modbus.func_code",
                                           "modbus.reference_num",
                                           "modbus.word_cnt",
                                           "modbus.regval_uint16",
                                           "modbus.exception_code",
                                           "frame.packet_flags_crc_error",
                                           "frame.comment",
                                           "mbrtu.crc16.status"};
  const TsharkRead plain = TsharkFields(file, fields);
  ASSERT_TRUE(plain.ok) << plain.errors;
  std::string shown;
  for (const auto& row : plain.rows)
    shown += row[0] + " " + row[1] + " " + row[7] + "\n";
  ASSERT_EQ(plain.rows.size(), 5u) << shown;
  // Request and reply for registers 2 and 3, request and exception 2 for register 40, then the
  // damaged request, which gets no reply. The exception reply still shows function 3, since its
  // error bit is not part of that field. Only the last row carries the CRC error flag.
  const std::vector<std::vector<std::string>> expected = {
      {"1", "3", "2", "2", "", "", "0"},  {"1", "3", "", "", "102,103", "", "0"},
      {"1", "3", "40", "1", "", "", "0"}, {"1", "3", "", "", "", "2", "0"},
      {"1", "3", "0", "1", "", "", "1"},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::vector<std::string> row(plain.rows[i].begin(), plain.rows[i].begin() + 7);
    EXPECT_EQ(row, expected[i]) << i;
  }
  EXPECT_NE(plain.rows[0][7].find("1 Read Holding Registers 2 \u00D72 CRC ok"), std::string::npos)
      << plain.rows[0][7];
  EXPECT_NE(plain.rows[1][7].find("reply in"), std::string::npos) << plain.rows[1][7];
  EXPECT_NE(plain.rows[4][7].find("CRC"), std::string::npos) << plain.rows[4][7];

  // Wireshark's own CRC check finds exactly the broken frame.
  const TsharkRead checked = TsharkFields(file, fields, {"-o", "mbrtu.crc_verification:TRUE"});
  ASSERT_TRUE(checked.ok) << checked.errors;
  std::vector<std::string> status;
  for (const auto& row : checked.rows)
    status.push_back(row[8]);
  // Column 8 is 1 for a matching CRC and 0 for a wrong one.
  EXPECT_EQ(status, (std::vector<std::string>{"1", "1", "1", "1", "0"}));
}

TEST_F(SniffTest, EndsWithEveryFileWholeOnEachSignal) {
  // The process object is started again in each round, which works because EndSniff has waited for
  // the previous run to end. Each signal gets its own file, so a file left by an earlier round
  // cannot satisfy the wait in StartSniff.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    const std::string file = Dir() + "/signal" + std::to_string(signal) + ".pcapng";
    StartSniff({"--port", QString::fromStdString(bus_.Link(3)), "--baud", QString::number(kBaud),
                "-w", QString::fromStdString(file)},
               file);
    WriteFromNode6("abc");
    QThread::msleep(100);
    EXPECT_EQ(EndSniff(signal), 0) << signal;
    const TsharkRead read = TsharkFields(file, {"data.data", "exported_pdu.prot_name"});
    ASSERT_TRUE(read.ok) << signal << read.errors;
    // One row with all three bytes: they were sent without a pause and recorded as one packet. No
    // protocol was given, so the packet is marked as plain data.
    EXPECT_EQ(read.rows, (std::vector<std::vector<std::string>>{{"616263", "data"}})) << signal;
  }
}

TEST_F(SniffTest, ADurationEndsTheRecordingByItself) {
  const std::string file = Dir() + "/timed.pcapng";
  StartSniff({"--port", QString::fromStdString(bus_.Link(3)), "--baud", QString::number(kBaud),
              "--duration", "0.5", "-w", QString::fromStdString(file)},
             file);
  ASSERT_TRUE(sniff_.waitForFinished(10000));
  EXPECT_EQ(sniff_.exitCode(), 0);
  // Nothing is sent on the bus, so only the file's readability is checked and not its rows. tshark
  // must accept it although no signal ended the recording.
  EXPECT_TRUE(TsharkFields(file, {"frame.number"}).ok);
}

TEST_F(SniffTest, BadArgumentsAMissingOrBusyPortAndAnUnwritableFolderLeaveNoFile) {
  // Held as varvik holds a port: exclusively, also against root.
  PosixSerialPort held;
  // Stays open for the whole test, so that the case naming node 5 meets a busy port.
  ASSERT_TRUE(held.Open(bus_.Link(5)));
  const QString out = QString::fromStdString(Dir() + "/out.pcapng");
  const QString node3 = QString::fromStdString(bus_.Link(3));
  // Exit code 2 stands for bad arguments and 1 for a port or file that cannot be opened. The texts
  // are beginnings: for the two ports they stop before the reason.
  const struct {
    QStringList arguments;
    int exitCode;
    std::string error;
  } cases[] = {
      {{"--port", node3, "-w", out}, 2, "varvik-sniff: --baud is missing: the line's baud rate\n"},
      {{"--port", node3, "--baud", "x", "-w", out}, 2, "varvik-sniff: --baud x: needs a whole"},
      {{"--port", QString::fromStdString(Dir() + "/none"), "--baud", "9600", "-w", out},
       1,
       "varvik-sniff: " + Dir() + "/none: "},
      {{"--port", QString::fromStdString(bus_.Link(5)), "--baud", "9600", "-w", out},
       1,
       "varvik-sniff: " + bus_.Link(5) + ": "},
      {{"--port", node3, "--baud", "9600", "-w", QString::fromStdString(Dir() + "/no/x.pcapng")},
       1,
       "varvik-sniff: create " + Dir() + "/no/x.pcapng: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    // Started directly and not through StartSniff, which would wait for a file that must not
    // appear.
    QProcess sniff;
    sniff.setProcessEnvironment(Headless());
    sniff.start(SNIFF_PATH, c.arguments);
    ASSERT_TRUE(sniff.waitForFinished(30000));
    const std::string shown = c.arguments.join(' ').toStdString();
    EXPECT_EQ(sniff.exitCode(), c.exitCode) << shown;
    const std::string error = sniff.readAllStandardError().toStdString();
    // rfind with position 0 can only match at the start, so the result is 0 exactly when the error
    // text begins with the expected one.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << shown << ": " << error;
    EXPECT_FALSE(Exists(out.toStdString())) << shown;
  }
}

// Through ser2net, which sends a 125-register reply in packets of 64 bytes
// some milliseconds apart: recorded as whole frames, with no timing judged.
class SniffNetworkTest : public SniffTest {
 protected:
  int BusBaud() const override { return 19200; }
};

TEST_F(SniffNetworkTest, RecordsFramesTheServerBatchedWholeAndJudgesNoTiming) {
  Ser2net server(Dir(), bus_.Link(3), bus_.Link(6));
  ASSERT_TRUE(server.Start());
  const std::string file = Dir() + "/network.pcapng";
  StartSniff({"--port", QString::fromStdString(server.Rfc2217Address()), "--baud", "19200",
              "--protocol", "modbus-rtu", "-w", QString::fromStdString(file)},
             file);
  LibrarySlave slave(bus_.Link(4), 19200, 1, 50'000, 125);
  ASSERT_TRUE(slave.Ok());
  QThread::msleep(1000);  // the connection settles before the poll
  // Each poll gives a request and a reply, so four polls make eight rows. A reply has 3 + 250 + 2
  // = 255 bytes, which fill three packets of 64 and one of 63.
  constexpr int kPolls = 4;
  for (int i = 0; i < kPolls; ++i) {
    QProcess mbpoll;
    mbpoll.start("mbpoll", {"-m", "rtu", "-b", "19200", "-P", "none", "-a", "1", "-1", "-0", "-r",
                            "0", "-c", "125", "-o", "1", QString::fromStdString(bus_.Link(5))});
    ASSERT_TRUE(mbpoll.waitForFinished(10000));
    ASSERT_EQ(mbpoll.exitCode(), 0) << mbpoll.readAll().toStdString();
    // Longer than one whole reply, whose 255 bytes take about 133 ms at 19200 baud, so that
    // neighbouring polls stay well apart.
    QThread::msleep(300);
  }
  EXPECT_EQ(EndSniff(SIGTERM), 0) << sniff_.readAllStandardError().toStdString();

  const TsharkRead read = TsharkFields(
      file, {"frame.len", "frame.packet_flags_wrong_inter_frame_gap_error", "frame.comment"});
  ASSERT_TRUE(read.ok) << read.errors;
  std::string shown;
  for (const auto& row : read.rows)
    shown += row[0] + " " + row[2] + "\n";
  ASSERT_EQ(read.rows.size(), size_t(2 * kPolls)) << shown;
  // Requests and replies alternate, beginning with a request: even rows must name register 0 and
  // the count 125, odd rows the 125 registers returned. A reply cut at a packet boundary would
  // change the row count or fail its CRC.
  for (size_t i = 0; i < read.rows.size(); ++i) {
    EXPECT_EQ(read.rows[i][1], "0") << shown;
    EXPECT_EQ(read.rows[i][2].find("gap inside"), std::string::npos) << shown;
    EXPECT_NE(read.rows[i][2].find(i % 2 ? "\u2192 125 registers" : "0 \u00D7125"),
              std::string::npos)
        << shown;
    EXPECT_NE(read.rows[i][2].find("CRC ok"), std::string::npos) << shown;
  }
}

class SniffRotationTest : public SniffTest {
 protected:
  // The rotation test sends about 3.5 MB. At ten bits a byte that is some nine seconds of line
  // time at this rate, but over eight hours at 1200 baud.
  int BusBaud() const override { return 4'000'000; }
};

TEST_F(SniffRotationTest, RotatesIntoNumberedFilesAndKeepsTheNewestWhole) {
  const std::string file = Dir() + "/ring.pcapng";
  // With rotation the first file already carries a number, so the wait is for ring-00001.pcapng
  // and not for the name given to -w.
  StartSniff({"--port", QString::fromStdString(bus_.Link(3)), "--baud", "4000000", "-w",
              QString::fromStdString(file), "--rotate-mb", "1", "--keep", "2"},
             Dir() + "/ring-00001.pcapng");
  std::string sent;
  // Stops after 54 blocks of 65536 bytes, 3,538,944 in all. At 1 MB a file that reaches the fourth
  // file, and keeping two leaves numbers 3 and 4.
  for (int i = 0; sent.size() < 3'500'000; ++i) {
    std::string block(65536, '\0');
    // Block 0 starts with 0, 7, 14 and block 1 with 131, 138. As 251 is prime, the 54 blocks all
    // start with different values, so a lost or swapped block shows in the comparison.
    for (size_t j = 0; j < block.size(); ++j)
      block[j] = char((i * 131 + j * 7) % 251);
    WriteFromNode6(block);
    sent += block;
  }
  QThread::msleep(500);
  EXPECT_EQ(EndSniff(SIGTERM), 0) << sniff_.readAllStandardError().toStdString();
  // Sorting by name is sorting by age, because the numbers are padded with zeros. The loop below
  // relies on it when it joins the contents.
  const QStringList left = QDir(dir_.path()).entryList({"ring*"}, QDir::Files, QDir::Name);
  ASSERT_EQ(left, (QStringList{"ring-00003.pcapng", "ring-00004.pcapng"}));
  std::string recorded;
  for (const QString& name : left) {
    const TsharkRead read = TsharkFields(Dir() + "/" + name.toStdString(), {"data.data"});
    ASSERT_TRUE(read.ok) << read.errors;
    for (const auto& row : read.rows)
      recorded += row[0];
  }
  // The kept files hold the newest bytes, in order, every one of them.
  const std::string hex = Hex(sent);
  // Counted in hex digits, two for each byte, so this asks for more than 1 MiB of recorded data.
  ASSERT_GT(recorded.size(), 2u << 20);
  // Compares against the tail of what was sent, since the older files are gone. The result is
  // reduced to a bool so that a failure does not print megabytes of hex.
  EXPECT_EQ(hex.substr(hex.size() - recorded.size()) == recorded, true);
}

// Wireshark's live capture as an ordinary user runs it: tshark finds the
// extcap in a folder of the test's own (tshark reads WIRESHARK_EXTCAP_DIR
// only when it does not run as root), lists the bus's nodes, and decodes a
// poll while it happens.
class SniffExtcapTest : public SniffTest {
 protected:
  // setpriv wants to be told what to do with the supplementary groups when the group changes,
  // hence --clear-groups. Changing the user at all needs a test that runs as root.
  static QStringList AsNobody() { return {"--reuid=nobody", "--regid=nogroup", "--clear-groups"}; }
  std::vector<std::string> BusUser() override {
    // The bus's nodes are the user's own, and so are their hints.
    ::chmod(dir_.path().toUtf8().constData(), 0777);
    ::chmod((dir_.path() + "/bus").toUtf8().constData(), 0777);
    // SetUp puts this in front of the bus program. Its folders were opened to other users just
    // before, as QTemporaryDir creates its folder for the owner alone.
    std::vector<std::string> user = {"/usr/bin/setpriv"};
    for (const QString& option : AsNobody())
      user.push_back(option.toStdString());
    return user;
  }
  // Runs tshark as nobody with the extcap folder; gives its exit code, output and errors.
  void StartTshark(QProcess& tshark, const QStringList& arguments) {
    const QString extcap = dir_.path() + "/extcap";
    QDir().mkpath(extcap);
    // tshark looks for extcap programs in this folder. A second call in the same test finds the
    // link already there, and the failed attempt to make it again changes nothing.
    QFile::link(SNIFF_PATH, extcap + "/varvik-sniff");
    QProcessEnvironment environment = Headless();
    environment.insert("WIRESHARK_EXTCAP_DIR", extcap);
    // Keeps tshark's personal settings inside the test's folder, so those of the machine have no
    // influence.
    environment.insert("HOME", dir_.path());
    tshark.setProcessEnvironment(environment);
    tshark.setWorkingDirectory(dir_.path());
    tshark.start("setpriv", AsNobody() << "tshark" << arguments);
    ASSERT_TRUE(tshark.waitForStarted());
  }
};

TEST_F(SniffExtcapTest, TsharkCapturesALivePollThroughTheExtcapAndDecodesIt) {
  QProcess list;
  StartTshark(list, {"-D"});
  ASSERT_TRUE(list.waitForFinished(60000));
  const std::string interfaces = list.readAllStandardOutput().toStdString();
  EXPECT_NE(interfaces.find("varvik_ttyrs3 (varvik: rs485bus node 3 (ttyRS3))"), std::string::npos)
      << interfaces << list.readAllStandardError().toStdString();

  QProcess tshark;
  // Capturing ends after four packets, the request and reply of two polls, or after 60 seconds if
  // they do not come. The fields are printed in the order of the -e options, separated by tabs,
  // which the row checks below rely on.
  StartTshark(tshark, {"-i", "varvik_ttyrs3",
                       "-o", QString("extcap.varvik_ttyrs3.baud:%1").arg(kBaud),
                       "-o", "extcap.varvik_ttyrs3.protocol:modbus-rtu",
                       "-c", "4",
                       "-a", "duration:60",
                       "-T", "fields",
                       "-e", "mbrtu.unit_id",
                       "-e", "modbus.func_code",
                       "-e", "modbus.regval_uint16",
                       "-e", "frame.comment"});
  // tshark says when it captures; the extcap has the port open by then.
  std::string said;
  // waitForReadyRead watches the current read channel only, so it is switched to standard error
  // while waiting for the message.
  tshark.setReadChannel(QProcess::StandardError);
  while (said.find("Capturing on") == std::string::npos && tshark.waitForReadyRead(30000))
    said += tshark.readAllStandardError().toStdString();
  tshark.setReadChannel(QProcess::StandardOutput);
  ASSERT_NE(said.find("Capturing on"), std::string::npos) << said;
  // The extcap opens the node a little after tshark says it captures.
  for (int i = 0; i < 300 && !SniffHolds(bus_.Device(3)); ++i)
    QThread::msleep(100);
  // Polling before the node is open would lose packets, and tshark would then wait in vain for its
  // fourth. The loop above allows about 30 seconds.
  ASSERT_TRUE(SniffHolds(bus_.Device(3)));
  LibrarySlave slave(bus_.Link(4), kBaud, 1, 60'000);
  ASSERT_TRUE(slave.Ok());
  for (int i = 0; i < 2; ++i) {
    QProcess mbpoll;
    mbpoll.start("mbpoll",
                 {"-m", "rtu", "-b", QString::number(kBaud), "-P", "none", "-a", "1", "-1", "-0",
                  "-r", "3", "-c", "2", QString::fromStdString(bus_.Link(5))});
    EXPECT_TRUE(mbpoll.waitForFinished(10000));
    QThread::msleep(200);
  }
  ASSERT_TRUE(tshark.waitForFinished(60000));
  const QStringList rows =
      QString::fromUtf8(tshark.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 4) << rows.join('\n').toStdString() << said
                            << tshark.readAllStandardError().toStdString();
  // Requests and replies, each decoded by Wireshark and commented by varvik.
  int requests = 0, replies = 0;
  for (const QString& row : rows) {
    // A request has no register values, so its third column is empty and two tabs meet. The
    // comparison counts as 1 or 0. Replies carry 103,104, the values of registers 3 and 4.
    requests += row.startsWith("1\t3\t\t1 Read Holding Registers 3 \u00D72");
    replies += row.startsWith("1\t3\t103,104\t") && row.contains("reply in");
  }
  EXPECT_EQ(requests, 2) << rows.join('\n').toStdString();
  EXPECT_EQ(replies, 2) << rows.join('\n').toStdString();
}

}  // namespace
