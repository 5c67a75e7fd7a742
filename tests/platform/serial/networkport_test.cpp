// Network ports against servers nobody here wrote: ser2net (RFC 2217 and raw)
// and sredird, each in front of an rs485bus node; node 5 is the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "busprocess.h"
#include "platform/serial/networkport_posix.h"
#include "platform/serial/serialbaud_posix.h"
#include "platform/serial/serialport_posix.h"
#include "support/serialservers.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// In milliseconds: longest gap between bytes read, read time per byte, read constant, write time
// per byte, write constant. A read of 5 bytes that gets none ends after 20 * 5 + 500 = 600.
constexpr SerialTimeouts kTimeouts{100, 20, 500, 20, 500};

// Takes ints because 0xFF in a braced list of signed char would be a narrowing error.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes)
    s += char(b);
  return s;
}

// Every byte value, and runs of 0xFF that a Telnet peer must double.
std::string AllBytesAndFfRuns() {
  std::string s;
  for (int b = 0; b < 256; ++b)
    s += char(b);
  // An 0xFF before 0xF0 or 0xFA reads as the end or start of a Telnet subnegotiation unless it is
  // doubled. The whole is 256 + 7 + 1 + 6 = 270 bytes.
  return s + std::string(7, '\xff') + "a" + Bytes({0xFF, 0xF0, 0xFF, 0xFA, 0xFF, 0xFF});
}

// Reads port until it has count bytes or the time is up.
std::string ReadFor(SerialPort& port, std::size_t count, std::chrono::milliseconds limit = 3s) {
  std::string got;
  const auto end = Clock::now() + limit;
  // A read can succeed with fewer bytes than asked when its own time-out ends it, hence the loop.
  // The limit is looked at between reads only, so a read begun in time still runs to its end.
  while (got.size() < count && Clock::now() < end) {
    std::string more;
    // The caller sees a failed read only as a string that is too short.
    if (!port.Read(count - got.size(), more)) break;
    got += more;
  }
  return got;
}

class NetworkServers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The server fixtures put ser2net on nodes 1 (RFC 2217) and 2 (raw) and sredird on node 3.
    ASSERT_TRUE(bus_.Start(RS485BUS_PATH, {"--dir", Dir(), "--nodes", "1,2,3,5"}));
    ASSERT_TRUE(node5_.Open(bus_.Link(5)));
    ASSERT_TRUE(node5_.SetLineSettings({9600}));
    ASSERT_TRUE(node5_.SetTimeouts(kTimeouts));
  }

  std::string Dir() const { return dir_.path().toStdString(); }

  // Opens port on address as the link does: 9600 8N1 and its time-outs.
  static void OpenAsLink(SerialPort& port, const std::string& address) {
    // A failed ASSERT leaves this helper only, and the calling test goes on; the macro also needs
    // the function to return void.
    const SerialStatus opened = port.Open(address);
    ASSERT_TRUE(opened) << opened.text;
    ASSERT_TRUE(port.SetLineSettings({9600}));
    ASSERT_TRUE(port.SetTimeouts(kTimeouts));
  }

  // Bytes out through port reach node 5; bytes from node 5 reach port; each
  // in order and whole (node 5 hears its own echo too).
  void ExpectBytesBothWays(SerialPort& port) {
    const std::string bytes = AllBytesAndFfRuns();
    std::size_t written = 0;
    ASSERT_TRUE(port.Write(bytes, written));
    EXPECT_EQ(written, bytes.size());
    EXPECT_EQ(ReadFor(node5_, bytes.size()), bytes);
    // Sent undoubled, 0xFF 0xFD 0x2C would be the Telnet command DO for option 44, COM-PORT. Here
    // it is data and must come out unchanged.
    const std::string back = Bytes({0xFF, 0xFF, 0x00, 0xFF, 0xFD, 0x2C, 0xFF}) + "from node 5";
    ASSERT_TRUE(node5_.Write(back, written));
    // The port hears its own bytes on the bus as well, ahead of those from node 5: 270 + 18 = 288
    // bytes.
    EXPECT_EQ(ReadFor(port, bytes.size() + back.size()), bytes + back);
    // This also empties node 5 of its echo, so a second call in the same test starts with nothing
    // waiting.
    EXPECT_EQ(ReadFor(node5_, back.size()), back);
  }

  // The rate the server has set on the pty of node.
  std::uint32_t ServerRate(int node) const {
    // Line settings belong to the terminal, not to a descriptor, so a second open sees what the
    // server has set. O_NOCTTY keeps the pty from becoming the test's controlling terminal.
    const int fd = open(bus_.Device(node).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    std::uint32_t baud = 0;
    EXPECT_EQ(GetBaudRate(fd, baud), 0);
    close(fd);
    return baud;
  }

  // Members are destroyed in reverse order: node5_ goes first, then bus_, and the folder last. A
  // derived fixture's server_ goes before all three.
  QTemporaryDir dir_;
  BusProcess bus_;
  PosixSerialPort node5_;
};

class Ser2netServer : public NetworkServers {
 protected:
  void SetUp() override {
    NetworkServers::SetUp();
    server_ = std::make_unique<Ser2net>(Dir(), bus_.Link(1), bus_.Link(2));
    ASSERT_TRUE(server_->Start()) << "ser2net did not start";
  }
  std::unique_ptr<Ser2net> server_;
};

TEST_F(Ser2netServer, BytesGoBothWaysWholeOverRfc2217AndRaw) {
  for (const std::string& address : {server_->Rfc2217Address(), server_->RawAddress()}) {
    SCOPED_TRACE(address);
    auto port = CreateSerialPort();
    OpenAsLink(*port, address);
    EXPECT_TRUE(port->Abilities().remote);
    ExpectBytesBothWays(*port);
  }
}

TEST_F(Ser2netServer, Rfc2217SetsTheServersRateAndSaysThatPtyLinesAreNotApplied) {
  NetworkSerialPort port;
  OpenAsLink(port, server_->Rfc2217Address());
  EXPECT_TRUE(port.Abilities().lineSettings);
  for (std::uint32_t baud : {19200u, 921600u, 9600u}) {
    const SerialStatus set = port.SetLineSettings({baud});
    EXPECT_TRUE(set) << set.text;
    // Read as soon as the call returns, so the server must have applied the rate by then. The last
    // rate, 9600, is the one node 5 has.
    EXPECT_EQ(ServerRate(1), baud);
  }
  // ser2net in front of a pty never answers SET-CONTROL: a short wait, then
  // it is said, and the port goes on.
  const auto start = Clock::now();
  const SerialStatus dtr = port.SetModemLine(ModemLine::Dtr, true);
  EXPECT_EQ(dtr.error, SerialError::Unsupported);
  EXPECT_NE(dtr.text.find("does not apply DTR/RTS"), std::string::npos) << dtr.text;
  EXPECT_EQ(port.SetModemLine(ModemLine::Rts, false).error, SerialError::Unsupported);
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_FALSE(port.Abilities().modemLines);
  EXPECT_TRUE(port.Purge());
  ExpectBytesBothWays(port);
}

TEST_F(Ser2netServer, RawPortAppliesNoSettingsAndSaysSo) {
  NetworkSerialPort port;
  OpenAsLink(port, server_->RawAddress());
  // Succeeds though nothing is applied, as the 9600 in OpenAsLink does. 115200 differs from that
  // rate, so a setting that got through would show on node 2.
  EXPECT_TRUE(port.SetLineSettings({115200}));
  EXPECT_NE(ServerRate(2), 115200u) << "a raw port sends no settings";
  const PortAbilities abilities = port.Abilities();
  EXPECT_FALSE(abilities.lineSettings);
  EXPECT_FALSE(abilities.modemLines);
  EXPECT_FALSE(abilities.purge);
  EXPECT_EQ(port.SetModemLine(ModemLine::Rts, true).error, SerialError::Unsupported);
}

TEST_F(Ser2netServer, AServerThatEndsIsADisconnectionAfterEveryByteItSent) {
  for (const std::string& address : {server_->Rfc2217Address(), server_->RawAddress()}) {
    SCOPED_TRACE(address);
    NetworkSerialPort port;
    OpenAsLink(port, address);
    std::size_t written = 0;
    ASSERT_TRUE(node5_.Write("last words", written));
    // Gives the bytes time to pass the bus and the server; what had not left the server when it
    // stops would be lost.
    std::this_thread::sleep_for(300ms);
    server_->Stop();
    std::string got;
    SerialStatus status;
    const auto end = Clock::now() + 3s;
    while (status.ok() && Clock::now() < end) {
      std::string more;
      status = port.ReadWaiting(4096, more);
      // Bytes are kept even from the read that reports the error, so the check holds whether the
      // end comes with the last bytes or after them.
      got += more;
    }
    EXPECT_EQ(got, "last words");
    EXPECT_EQ(status.error, SerialError::Disconnected) << status.text;
    EXPECT_NE(status.text.find("closed the connection"), std::string::npos) << status.text;
    // Stop took down both addresses, so the next round needs the server up again.
    ASSERT_TRUE(server_->Start());
    // Takes node 5's echo of "last words" off its port before the next round.
    ReadFor(node5_, 100, 200ms);
  }
}

class SredirdServer : public NetworkServers {
 protected:
  void SetUp() override {
    NetworkServers::SetUp();
    server_ = std::make_unique<Sredird>(Dir(), bus_.Link(3));
    ASSERT_TRUE(server_->Start()) << "socat and sredird did not start";
  }
  std::unique_ptr<Sredird> server_;
};

TEST_F(SredirdServer, BytesBothWaysTheRateReachesThePortAndAnotherRateIsSaid) {
  NetworkSerialPort port;
  OpenAsLink(port, server_->Address());
  ExpectBytesBothWays(port);
  EXPECT_TRUE(port.SetLineSettings({19200}));
  EXPECT_EQ(ServerRate(3), 19200u);
  // sredird knows the standard rates only, and answers with the one it set instead.
  const SerialStatus odd = port.SetLineSettings({250000});
  EXPECT_EQ(odd.error, SerialError::Settings);
  // The rate is read from the pty, so the test does not fix which standard rate sredird falls back
  // to.
  const std::string set = "baud rate " + std::to_string(ServerRate(3)) + " for 250000";
  EXPECT_NE(odd.text.find(set), std::string::npos) << odd.text;
  LineSettings now;
  ASSERT_TRUE(port.GetLineSettings(now));
  // After the error the port reports the rate in force, not the 250000 asked for.
  EXPECT_EQ(now.baud, ServerRate(3));
}

// A scripted server, for what no real server shows on a pty: it takes one
// connection, answers the negotiation as told and sends what the test gives.
class ScriptedServer {
 public:
  ScriptedServer() { listener_ = ListenOnLoopback(1, port_); }
  ~ScriptedServer() {
    // Wakes a thread still blocked in accept. Join must come before peer_ is closed, because the
    // thread uses it. With a client connected, Join waits for that client to close, so declare the
    // server before the port or close the port first.
    shutdown(listener_, SHUT_RDWR);
    Join();
    if (peer_ >= 0) close(peer_);
    close(listener_);
  }
  std::string Address() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }
  // Accepts, sends greeting at once, then answer for every read.
  void Serve(std::string greeting, std::function<std::string(const std::string&)> answer) {
    // Captures copies, since the arguments are gone once Serve returns. Call it once per server:
    // assigning to a thread that is still joinable ends the program.
    thread_ = std::thread([this, greeting, answer] {
      peer_ = accept(listener_, nullptr, nullptr);
      if (peer_ < 0) return;
      // MSG_NOSIGNAL makes a send to a closed connection fail instead of raising SIGPIPE, which
      // would end the test program.
      send(peer_, greeting.data(), greeting.size(), MSG_NOSIGNAL);
      char buffer[4096];
      ssize_t n;
      // When the port closes, recv gives 0; that ends the thread and lets Join return.
      while ((n = recv(peer_, buffer, sizeof buffer, 0)) > 0) {
        received_ += std::string(buffer, std::size_t(n));
        const std::string out = answer(std::string(buffer, std::size_t(n)));
        if (!out.empty()) send(peer_, out.data(), out.size(), MSG_NOSIGNAL);
      }
    });
  }
  // Waits until the port closed its connection.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  const std::string& Received() const { return received_; }  // after Join

 private:
  int listener_ = -1;
  int peer_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string received_;
};

// The answers a server gives that takes every option of the client.
const std::string kAgreesToAll =
    Bytes({255, 251, 0, 255, 253, 0, 255, 251, 3, 255, 253, 3, 255, 253, 44});

TEST(NetworkPortScripted, SetControlAnsweredByTheServerDrivesDtrAndRts) {
  // A stand-in: a pty has no modem lines, so no real server in front of one answers SET-CONTROL.
  ScriptedServer server;
  server.Serve(kAgreesToAll, [](const std::string& in) {
    std::string out;
    // Each SET-CONTROL command is answered with its code plus 100 and the same value: 255 250 44 5
    // 8 255 240 gets 255 250 44 105 8 255 240.
    for (std::size_t i = 0; i + 4 < in.size(); ++i)
      if (in.compare(i, 4, Bytes({255, 250, 44, 5})) == 0)
        out += Bytes({255, 250, 44, 105, in[i + 4] & 0xFF, 255, 240});
    return out;
  });
  NetworkSerialPort port;
  ASSERT_TRUE(port.Open(server.Address()));
  EXPECT_TRUE(port.SetModemLine(ModemLine::Dtr, true));
  EXPECT_TRUE(port.SetModemLine(ModemLine::Rts, true));
  EXPECT_TRUE(port.SetModemLine(ModemLine::Rts, false));
  EXPECT_TRUE(port.Abilities().modemLines);
  port.Close();
  server.Join();
  const std::string& got = server.Received();
  // The values stand for DTR on, RTS on and RTS off, one for each call above.
  for (int value : {8, 11, 12})
    EXPECT_NE(got.find(Bytes({255, 250, 44, 5, value, 255, 240})), std::string::npos) << value;
}

TEST(NetworkPortScripted, GarbageFromTheServerNeverReachesTheData) {
  ScriptedServer server;
  // Between the words come an unknown command, a NOP, an unknown COM-PORT code, a baud rate answer
  // with one byte instead of four, and a subnegotiation of option 99 that a WILL breaks off. Only
  // the doubled 255 is data.
  const std::string garbage = kAgreesToAll + "one" +
                              Bytes({255, 7, 255, 241, 255, 250, 44, 250, 1, 255, 240}) + "two" +
                              Bytes({255, 250, 44, 101, 1, 255, 240, 255, 255}) + "three" +
                              Bytes({255, 250, 99, 1, 2, 255, 251, 0}) + "four" +
                              Bytes({255, 250, 44, 106, 0x0A, 255, 240});
  server.Serve(garbage, [](const std::string&) { return std::string(); });
  NetworkSerialPort port;
  ASSERT_TRUE(port.Open(server.Address()));
  ASSERT_TRUE(port.SetTimeouts(kTimeouts));
  // The words and the single 0xFF make 16 bytes. Asking for 17 would show a stray one, and keeps
  // the port reading past "four" to the line state behind it.
  EXPECT_EQ(ReadFor(port, 17), "onetwo\xffthreefour");
  // Line state 0x0A is 2 + 8, overrun and framing error, so two of the counts are 1.
  EXPECT_EQ(port.LineErrors(), (LineErrorCounts{1, 0, 1, 0}));
}

TEST(NetworkPortScripted, AServerThatRefusesComPortGivesARawPort) {
  ScriptedServer server;
  // The same agreement as kAgreesToAll except for its end: 254 is DONT, which refuses option 44.
  server.Serve(Bytes({255, 251, 0, 255, 253, 0, 255, 251, 3, 255, 253, 3, 255, 254, 44}),
               [](const std::string&) { return std::string(); });
  NetworkSerialPort port;
  ASSERT_TRUE(port.Open(server.Address()));
  EXPECT_TRUE(port.SetLineSettings({115200}));
  EXPECT_FALSE(port.Abilities().lineSettings);
  EXPECT_EQ(port.SetModemLine(ModemLine::Dtr, true).error, SerialError::Unsupported);
  std::size_t written = 0;
  EXPECT_TRUE(port.Write(Bytes({0xFF, 1}), written));
  port.Close();
  server.Join();
  EXPECT_EQ(server.Received().find(Bytes({255, 250, 44})), std::string::npos)
      << "no COM-PORT command goes to a server that refused the option";
  // Telnet itself is still spoken without COM-PORT, so the data byte 0xFF goes out doubled.
  EXPECT_TRUE(server.Received().ends_with(Bytes({0xFF, 0xFF, 1})));
}

TEST(NetworkPortFaults, EachFailureToConnectSaysWhyInTime) {
  const FullListener full;
  ScriptedServer silent;
  // Accepts but sends nothing, so the connection succeeds and the negotiation gets no reply.
  silent.Serve("", [](const std::string&) { return std::string(); });

  const struct {
    std::string address;
    SerialError error;
    std::string says;
    std::chrono::milliseconds within;
  } cases[] = {
      {"rfc2217://127.0.0.1:" + std::to_string(FreeTcpPort()), SerialError::NoDevice, "refused",
       1000ms},
      {"tcp://no-such-host.invalid:2000", SerialError::NoDevice, "unknown host", 5000ms},
      {"rfc2217://127.0.0.1", SerialError::NoDevice, "port number is missing", 100ms},
      {"tcp://127.0.0.1:" + std::to_string(full.port()), SerialError::TimedOut,
       "no answer within 3 s", 4000ms},
      {silent.Address(), SerialError::TimedOut, "did not finish the Telnet negotiation", 4000ms},
  };
  for (const auto& c : cases) {
    // A new port for each case; destroying it also closes the connection to silent, whose
    // destructor would otherwise wait in Join.
    NetworkSerialPort port;
    const auto start = Clock::now();
    const SerialStatus status = port.Open(c.address);
    EXPECT_EQ(status.error, c.error) << c.address << ": " << status.text;
    EXPECT_NE(status.text.find(c.says), std::string::npos) << status.text;
    EXPECT_LT(Clock::now() - start, c.within) << c.address;
    EXPECT_FALSE(port.IsOpen());
  }
}

}  // namespace
