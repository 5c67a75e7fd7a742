// rs485bus as a client sees it: the real program, run in a temporary folder,
// with the serial port backend on its nodes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include "busprocess.h"
#include "platform/serial/serialport_posix.h"

namespace {

using Clock = std::chrono::steady_clock;

// A read that asks for more than will come ends short under these, so tests can ask for 64 bytes
// and get the 7 of "request" back.
const SerialTimeouts kLinkTimeouts{100, 20, 500, 20, 500};

// Owns a new folder for one run of the bus. The destructor deletes only bus.log, and rmdir removes
// only an empty folder, so a test that makes another file here must delete it, or the folder stays
// behind.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char name[] = "/tmp/rs485bus-test-XXXXXX";
    path_ = mkdtemp(name) ? name : "";
  }
  ~TempDir() {
    unlink(File("bus.log").c_str());
    rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool Exists(const std::string& path) {
  // lstat looks at the link itself, so a link whose pty is gone still counts as existing. That
  // lets the tests tell a removed link from a dangling one.
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

class Bus : public ::testing::Test {
 protected:
  // Starts the bus with nodes and the extra options.
  void Start(const std::string& nodes, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--dir", dir.path(), "--nodes", nodes};
    args.insert(args.end(), extra.begin(), extra.end());
    // ASSERT_TRUE returns from the function it stands in, which is why Start returns void. Open
    // returns a port and so has to use EXPECT_TRUE.
    ASSERT_TRUE(bus.Start(RS485BUS_PATH, args)) << "the bus did not get ready";
  }

  // A port open on node's link, raw 8N1 with the link's time-outs.
  std::unique_ptr<SerialPort> Open(int node) {
    auto port = std::make_unique<PosixSerialPort>();
    const SerialStatus status = port->Open(bus.Link(node));
    EXPECT_TRUE(status) << status.text;
    EXPECT_TRUE(port->SetLineSettings({9600}));
    EXPECT_TRUE(port->SetTimeouts(kLinkTimeouts));
    return port;
  }

  // Static, so that the writer lambda, which captures nothing, can call it from its threads. A
  // write that takes only some of the bytes fails the test.
  static void Write(SerialPort& port, std::string_view bytes) {
    std::size_t written = 0;
    const SerialStatus status = port.Write(bytes, written);
    EXPECT_TRUE(status) << status.text;
    EXPECT_EQ(written, bytes.size());
  }

  // Reads until count bytes came or a read ends short.
  static std::string Read(SerialPort& port, std::size_t count) {
    std::string got, piece;
    while (got.size() < count) {
      port.Read(std::min<std::size_t>(count - got.size(), 4096), piece);
      // An empty piece means that nothing came within the time-outs. The caller then gets fewer
      // than count bytes and fails on the comparison instead of looping here for ever.
      if (piece.empty()) break;
      got += piece;
    }
    return got;
  }

  // The line the bus printed for node at its last end.
  std::string SummaryOf(int node) const {
    // The word "written" keeps out the line printed at the start, "node 3 <link> <device>", and
    // stops node 1 from matching a line of node 12.
    const std::string start = "node " + std::to_string(node) + " written";
    const auto& lines = bus.lines();
    // Searched from the back, so that the newest count wins if lines() holds more than one for the
    // node.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
      if (line->rfind(start, 0) == 0) return *line;
    return "";
  }

  // Members are destroyed in reverse order, so bus goes first and dir removes the folder after it.
  // Keep dir above bus.
  TempDir dir;
  BusProcess bus;
};

TEST_F(Bus, PrintsEachNodeAndReadyAndLinksEachNodeToItsPty) {
  Start("3,4,12");
  // One line for each of the three nodes, then "ready".
  ASSERT_EQ(bus.lines().size(), 4u);
  for (int node : {3, 4, 12}) {
    const std::string link = dir.File("ttyRS" + std::to_string(node));
    EXPECT_EQ(bus.Link(node), link);
    EXPECT_EQ(bus.Device(node).rfind("/dev/pts/", 0), 0u) << bus.Device(node);
    // readlink writes no terminator. The zeroed array and the size less one leave a zero after the
    // longest target.
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(target, bus.Device(node));
  }
  EXPECT_EQ(bus.lines()[0], "node 3 " + bus.Link(3) + " " + bus.Device(3));
  EXPECT_EQ(bus.lines().back(), "ready");
}

TEST_F(Bus, EveryByteReachesEveryNodeTheWriterIncluded) {
  Start("3,4,5");
  auto a = Open(3), b = Open(4), c = Open(5);
  Write(*a, "hello");
  // The length is given because the literal holds a zero byte, at which a plain C string would
  // end.
  Write(*c, std::string_view("\x00\xFF", 2));
  // Seven bytes are the five of "hello" and these two, and nodes 3 and 5 must get back what they
  // wrote themselves.
  for (SerialPort* port : {a.get(), b.get(), c.get()})
    EXPECT_EQ(Read(*port, 7), std::string("hello\x00\xFF", 7));
}

TEST(BusNoEcho, ANodeThatDoesNotHearItselfGetsWhatTheOthersWroteOnly) {
  for (const char* baud : {"0", "115200"}) {
    TempDir dir;
    BusProcess bus;
    std::vector<std::string> args{"--dir", dir.path(), "--nodes", "3,4,5", "--no-echo", "5"};
    // "0" stands for a run without pacing. It is never passed on, as the program refuses --baud 0.
    if (std::string(baud) != "0") args.insert(args.end(), {"--baud", baud});
    ASSERT_TRUE(bus.Start(RS485BUS_PATH, args)) << baud;
    PosixSerialPort ports[3];
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(ports[i].Open(bus.Link(3 + i)));
      ASSERT_TRUE(ports[i].SetLineSettings({9600}));
      ASSERT_TRUE(ports[i].SetTimeouts(kLinkTimeouts));
    }
    std::size_t written = 0;
    std::string got;
    ASSERT_TRUE(ports[2].Write("request", written));  // node 5, the master
    // Besides checking node 3, this waits until the request has crossed the bus, so the reply is
    // written after it and node 4 sees "requestreply" in that order.
    ports[0].Read(64, got);
    EXPECT_EQ(got, "request") << baud;
    ASSERT_TRUE(ports[1].Write("reply", written));  // node 4, the device
    // An echo of the request would have been queued ahead of the reply and show up here as
    // "requestreply".
    ports[2].Read(64, got);
    EXPECT_EQ(got, "reply") << baud << ": node 5 hears the device, not itself";
    ports[1].Read(64, got);
    EXPECT_EQ(got, "requestreply") << baud << ": node 4 still hears its echo";
  }
}

TEST_F(Bus, ConcurrentWritersKeepTheirOrderAndAllNodesSeeOneOrder) {
  Start("3,4,5");
  auto a = Open(3), b = Open(4), c = Open(5);
  constexpr int kBursts = 150;
  auto writer = [](SerialPort& port, char tag) {
    // Room for the tag, three digits and the zero that snprintf adds, of which four bytes are
    // sent: "A007" for i = 7. Numbers up to 149 fit the three digits.
    char burst[5] = {tag};
    for (int i = 0; i < kBursts; ++i) {
      snprintf(burst + 1, 4, "%03d", i);
      Write(port, std::string_view(burst, 4));
    }
  };
  std::thread first(writer, std::ref(*a), 'A');
  std::thread second(writer, std::ref(*b), 'B');
  first.join();
  second.join();
  // Two writers of 150 bursts of 4 bytes make 1200 bytes. Nodes 3 and 4 are not read until now, so
  // their ptys and queues must hold as much.
  const std::string seen = Read(*c, 8 * kBursts);
  EXPECT_EQ(Read(*a, seen.size()), seen);
  EXPECT_EQ(Read(*b, seen.size()), seen);
  ASSERT_EQ(seen.size(), 8u * kBursts);
  for (char tag : {'A', 'B'}) {
    int next = 0;
    // Steps by whole bursts, so it also relies on no burst being split by the other writer's. In
    // "A000B000A001" the tags are at 0, 4 and 8; a torn burst would put digits where tags belong.
    for (std::size_t i = 0; i + 4 <= seen.size(); i += 4) {
      if (seen[i] != tag) continue;
      EXPECT_EQ(std::stoi(seen.substr(i + 1, 3)), next) << "writer " << tag;
      ++next;
    }
    // The numbers matched next one by one, so reaching 150 shows that no burst was lost or
    // repeated.
    EXPECT_EQ(next, kBursts);
  }
}

TEST_F(Bus, NodeStaysUsableWhenItsClientClosesAndReopens) {
  Start("3,4");
  auto a = Open(3), b = Open(4);
  for (int round = 0; round < 3; ++round) {
    a->Close();
    Write(*b, "x");  // arrives while node 3 is closed
    // The echo shows that the byte went through the bus before node 3 is opened again.
    EXPECT_EQ(Read(*b, 1), "x");
    a = Open(3);
    // Drops the "x" that may be waiting for node 3; otherwise the read of five bytes below could
    // begin with it.
    ASSERT_TRUE(a->Purge());
    Write(*a, "again");
    EXPECT_EQ(Read(*a, 5), "again");
    EXPECT_EQ(Read(*b, 5), "again");
  }
}

TEST_F(Bus, UnplugHangsUpTheClientAndPlugMakesANewPtyAtTheSameLink) {
  Start("3,4");
  auto a = Open(3), b = Open(4);
  // A copy, since Device(3) names the new pty once the node is plugged again.
  const std::string firstDevice = bus.Device(3);
  ASSERT_EQ(bus.Command("unplug 3"), "unplugged 3");
  EXPECT_FALSE(Exists(bus.Link(3)));
  std::size_t waiting = 0;
  // Asks without waiting for data, so the hang-up has to be visible at once on a port that was
  // open before the unplug.
  EXPECT_EQ(a->BytesWaiting(waiting).error, SerialError::Disconnected);
  Write(*b, "x");  // the rest of the bus goes on without the node
  EXPECT_EQ(Read(*b, 1), "x");

  const std::string answer = bus.Command("plug 3");
  ASSERT_EQ(answer, "plugged 3 " + bus.Link(3) + " " + bus.Device(3));
  EXPECT_NE(bus.Device(3), firstDevice);
  char target[256] = {};
  ASSERT_GT(readlink(bus.Link(3).c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(target, bus.Device(3));
  a = Open(3);
  Write(*a, "back");
  EXPECT_EQ(Read(*a, 4), "back");
  EXPECT_EQ(Read(*b, 4), "back");
}

TEST_F(Bus, CommandsThatCannotBeDoneAnswerAnErrorAndChangeNothing) {
  Start("3");
  const std::pair<const char*, const char*> cases[] = {
      {"plug 3", "error: node 3 is plugged already"},
      {"unplug 7", "error: no node 7"},
      {"unplug", "error: unplug needs one node number: 'unplug'"},
      {"unplug 3 4", "error: unplug needs one node number: 'unplug 3 4'"},
      {"eject 3", "error: unknown command 'eject 3'"},
  };
  for (const auto& [command, answer] : cases)
    EXPECT_EQ(bus.Command(command), answer) << command;
  // Succeeds only if node 3 is still plugged, which shows that "unplug 3 4" was refused whole and
  // did not act on its first number.
  EXPECT_EQ(bus.Command("unplug 3"), "unplugged 3");
  EXPECT_EQ(bus.Command("unplug 3"), "error: node 3 is unplugged already");
  EXPECT_EQ(bus.Stop(), 0);
}

// One run of the bus: args are added to its command line, each burst is written on its own, and
// expected is what both the other node and the writer receive.
struct FaultCase {
  const char* option;
  std::vector<std::string> args;
  std::vector<std::string> bursts;
  std::string expected;
};

TEST(BusFaults, EachFaultOptionChangesWhatTheNodesReceive) {
  // The drop count runs on across bursts: of "abcd" and "efghi" the 3rd, 6th and 9th bytes go, c,
  // f and i, leaving "abdegh". A stray byte comes before each burst, not once per run. The
  // literals are split because a hex escape takes all hex digits after it, so "\x55AB" would be
  // read as one escape. The last case also covers the "--stray=" form, the 0x prefix and a paced
  // line.
  const FaultCase cases[] = {
      {"none", {}, {"abcdefghi"}, "abcdefghi"},
      {"--drop-every 3", {"--drop-every", "3"}, {"abcd", "efghi"}, "abdegh"},
      {"--stray 55",
       {"--stray", "55"},
       {"AB", "C"},
       "\x55"
       "AB"
       "\x55"
       "C"},
      {"--stray 0xa0 paced",
       {"--stray=0xa0", "--baud", "115200"},
       {"AB"},
       "\xA0"
       "AB"},
  };
  for (const FaultCase& c : cases) {
    TempDir dir;
    BusProcess bus;
    std::vector<std::string> args{"--dir", dir.path(), "--nodes", "3,4"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_TRUE(bus.Start(RS485BUS_PATH, args)) << c.option;
    PosixSerialPort a, b;
    ASSERT_TRUE(a.Open(bus.Link(3)));
    ASSERT_TRUE(b.Open(bus.Link(4)));
    for (SerialPort* port : {static_cast<SerialPort*>(&a), static_cast<SerialPort*>(&b)}) {
      ASSERT_TRUE(port->SetLineSettings({9600}));
      ASSERT_TRUE(port->SetTimeouts(kLinkTimeouts));
    }
    std::string got;
    for (const std::string& burst : c.bursts) {
      std::size_t written = 0;
      ASSERT_TRUE(a.Write(burst, written));
      std::string piece;
      b.Read(64, piece);  // one burst at a time, so each is a burst of its own
      got += piece;
    }
    EXPECT_EQ(got, c.expected) << c.option;
    std::string echo;
    // Nobody read node 3 during the loop, so one read collects the echoes of all bursts.
    a.Read(64, echo);
    EXPECT_EQ(echo, c.expected) << c.option << ": the writer's echo";
  }
}

TEST_F(Bus, CollisionsGiveTheAndOfBytesSentInTheSameByteTime) {
  for (bool collisions : {false, true}) {
    // These hide the fixture's own dir and bus, as each round needs a new bus; the fixture serves
    // here for its Write and Read.
    TempDir dir;
    BusProcess bus;
    std::vector<std::string> args{"--dir", dir.path(), "--nodes", "3,4,5", "--baud", "9600"};
    if (collisions) args.push_back("--collisions");
    ASSERT_TRUE(bus.Start(RS485BUS_PATH, args));
    std::unique_ptr<SerialPort> ports[3];
    for (int i = 0; i < 3; ++i) {
      ports[i] = std::make_unique<PosixSerialPort>();
      ASSERT_TRUE(ports[i]->Open(bus.Link(3 + i)));
      ASSERT_TRUE(ports[i]->SetTimeouts(kLinkTimeouts));
    }
    // The two patterns share no set bit: 0xF0 & 0x0F is 0. Each byte time in which both nodes send
    // thus gives one zero byte, and counting zeros measures the overlap.
    const std::string high(40, '\xF0'), low(40, '\x0F');
    Write(*ports[0], high);  // 40 bytes take 41.7 ms on the wire:
    Write(*ports[1], low);   // the second burst starts within the first
    const std::string got = Read(*ports[2], 80);
    const auto garbled = std::count(got.begin(), got.end(), '\0');
    if (collisions) {
      // Two bytes that collide arrive as one, so an overlap of n leaves 80 - n bytes. Both limits
      // ask for an overlap of at least 20, which means the second burst must start within about 21
      // ms of the first.
      EXPECT_LE(got.size(), 60u);
      EXPECT_GE(garbled, 20);
    } else {
      EXPECT_EQ(got.size(), 80u);
      EXPECT_EQ(garbled, 0);
      // Without collisions the bursts follow one another whole, but either may go first.
      EXPECT_TRUE(got == high + low || got == low + high);
    }
  }
}

TEST(BusPacing, DeliversTenBitTimesAByteAtTheLineRate) {
  for (std::uint32_t baud : {9600u, 115200u}) {
    // 1200 bytes at 9600 baud and 14400 at 115200, each byte taking ten bit times.
    const std::size_t count = baud * 125 / 1000;  // 1.25 s on the line
    TempDir dir;
    BusProcess bus;
    ASSERT_TRUE(bus.Start(RS485BUS_PATH,
                          {"--dir", dir.path(), "--nodes", "3,4", "--baud", std::to_string(baud)}));
    PosixSerialPort writer, reader;
    ASSERT_TRUE(writer.Open(bus.Link(3)));
    ASSERT_TRUE(reader.Open(bus.Link(4)));
    ASSERT_TRUE(writer.SetTimeouts(kLinkTimeouts));
    ASSERT_TRUE(reader.SetTimeouts(kLinkTimeouts));
    // Written from another thread, so that the reader is already waiting when the first byte comes
    // and keeps emptying its pty during a long write.
    std::thread write([&] {
      std::size_t written = 0;
      writer.Write(std::string(count, 'p'), written);
    });
    std::string first, rest;
    // The clock starts at the first byte, which leaves the delay before the line starts out of the
    // measurement. The expected time is therefore for count - 1 bytes: 1199 * 10 / 9600 = 1.249 s.
    reader.Read(1, first);
    const auto start = Clock::now();
    reader.Read(count - 1, rest);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Joined before the next ASSERT, which may return from the test; destroying a thread that is
    // still joinable ends the program.
    write.join();
    ASSERT_EQ(first.size() + rest.size(), count) << baud;
    const double ratio = seconds / ((count - 1) * 10.0 / baud);
    EXPECT_GT(ratio, 0.9) << baud << " baud: " << seconds << " s";
    EXPECT_LT(ratio, 1.1) << baud << " baud: " << seconds << " s";
  }
}

TEST_F(Bus, ASlowReaderOverrunsWithoutHoldingUpTheOthers) {
  // --rx-buffer: how far a reader may fall behind (the pty holds a few KiB more).
  for (const std::size_t rxBuffer : {std::size_t(256 * 1024), std::size_t(65536)}) {
    SCOPED_TRACE(rxBuffer);
    Start("3,4,5", {"--rx-buffer", std::to_string(rxBuffer)});
    auto a = Open(3), b = Open(4), c = Open(5);  // nobody reads node 5
    // More than node 5's queue and pty hold; nodes 3 and 4 read each burst
    // before the next is written, so only node 5 falls behind.
    const std::size_t total = 512 * 1024, burst = 4096;
    std::string data(total, '\0');
    // i * 7 alone repeats every 256 bytes, so losing a whole 4096-byte burst would go unseen. i /
    // 251 shifts the pattern by 16 or 17 over that distance and makes the loss show.
    for (std::size_t i = 0; i < total; ++i)
      data[i] = char(i * 7 + i / 251);
    std::string echo, heard;
    for (std::size_t at = 0; at < total; at += burst) {
      Write(*a, std::string_view(data).substr(at, burst));
      // Waiting for the burst at both nodes paces the writer, so neither of them can overrun.
      echo += Read(*a, burst);
      heard += Read(*b, burst);
    }
    EXPECT_TRUE(echo == data) << "echo: " << echo.size() << " bytes";
    EXPECT_TRUE(heard == data) << "heard: " << heard.size() << " bytes";

    // The counts are printed when the bus ends, so SummaryOf has nothing to find before this.
    EXPECT_EQ(bus.Stop(), 0);
    const std::string all = std::to_string(total);
    EXPECT_EQ(SummaryOf(3), "node 3 written " + all + " delivered " + all + " overrun 0");
    EXPECT_EQ(SummaryOf(4), "node 4 written 0 delivered " + all + " overrun 0");
    unsigned long long written = 0, delivered = 0, overrun = 0;
    ASSERT_EQ(sscanf(SummaryOf(5).c_str(), "node 5 written %llu delivered %llu overrun %llu",
                     &written, &delivered, &overrun),
              3);
    EXPECT_GT(overrun, 0u);
    // Not an equality: bytes still queued for node 5 at the end need not be in either count.
    EXPECT_LE(delivered + overrun, total);
    // total - overrun is what was kept for node 5. With a buffer of 65536 it must lie between
    // 65536 and 98304, the 32 KiB on top allowing for the pty.
    EXPECT_LE(total - overrun, rxBuffer + 32 * 1024) << "fell behind by more than its buffer";
    EXPECT_GE(total - overrun, rxBuffer) << "lost what its buffer held";
  }
}

TEST(BusShutdown, SignalRemovesTheLinksPrintsTheCountsAndHangsUpTheClients) {
  for (int signal : {SIGTERM, SIGINT}) {
    TempDir dir;
    BusProcess bus;
    ASSERT_TRUE(bus.Start(RS485BUS_PATH, {"--dir", dir.path(), "--nodes", "3,4"}));
    PosixSerialPort a;
    ASSERT_TRUE(a.Open(bus.Link(3)));
    ASSERT_TRUE(a.SetTimeouts({}));  // reads wait for ever, but for a hang-up
    std::size_t written = 0;
    ASSERT_TRUE(a.Write("hello", written));
    std::string echo;
    // Taking the echo first makes sure that "hello" was carried and counted before the signal, and
    // leaves nothing for the next read to return.
    ASSERT_TRUE(a.Read(5, echo));
    SerialStatus status;
    std::thread reader([&] { status = a.Read(1, echo); });
    EXPECT_EQ(bus.Stop(signal), 0) << signal;
    // status is written by the reader thread, so it may be looked at only after the join.
    reader.join();
    EXPECT_EQ(status.error, SerialError::Disconnected) << signal;
    EXPECT_FALSE(Exists(bus.Link(3)));
    EXPECT_FALSE(Exists(bus.Link(4)));
    EXPECT_EQ(bus.lines().end()[-2], "node 3 written 5 delivered 5 overrun 0");
    // Node 4 was never opened, yet the five bytes count as delivered to it.
    EXPECT_EQ(bus.lines().end()[-1], "node 4 written 0 delivered 5 overrun 0");
  }
}

TEST_F(Bus, LogHasEveryBurstWithTimeAndWriter) {
  // The log's times are compared with this clock, so the program must stamp bursts in microseconds
  // of the same steady clock, which processes on one machine share.
  const auto before =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
          .count();
  Start("3,4", {"--log", dir.File("bus.log")});
  auto a = Open(3), b = Open(4);
  Write(*a, "AB");
  // Waits until the first burst is through before the second is written, which keeps them as two
  // lines in a known order.
  EXPECT_EQ(Read(*b, 2), "AB");
  Write(*b, "\xC3");
  EXPECT_EQ(Read(*a, 3), "AB\xC3");
  ASSERT_EQ(bus.Stop(), 0);
  const auto after =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
          .count();
  std::ifstream log(dir.File("bus.log"));
  long long first = 0, second = 0;
  std::string node, rest;
  // Reading node stops before the space, and getline keeps it at the front of rest, so node + rest
  // gives "3 41 42" again.
  ASSERT_TRUE(log >> first >> node && std::getline(log, rest));
  EXPECT_EQ(node + rest, "3 41 42");
  ASSERT_TRUE(log >> second >> node && std::getline(log, rest));
  EXPECT_EQ(node + rest, "4 C3");
  EXPECT_LE(before, first);
  EXPECT_LT(first, second);
  EXPECT_LE(second, after);
}

TEST(BusArguments, BadArgumentsExitTwoWithAReason) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  // Each reason is a part of the message, not all of it. Cases about other options name /tmp,
  // which exists, so that the folder check cannot be what fails.
  const Case cases[] = {
      {{"--nodes", "3"}, "--dir is required"},
      {{"--dir", "/tmp"}, "--nodes is required"},
      {{"--dir", "/tmp", "--nodes", "3,x"}, "'x' is not a node number"},
      {{"--dir", "/tmp", "--nodes", "3,3"}, "node 3 is given twice"},
      {{"--dir", "/tmp", "--nodes", "3", "--baud", "0"}, "--baud: '0'"},
      {{"--dir", "/tmp", "--nodes", "3", "--drop-every", "-1"}, "--drop-every: '-1'"},
      {{"--dir", "/tmp", "--nodes", "3", "--stray", "1FF"}, "--stray: '1FF'"},
      {{"--dir", "/tmp", "--nodes", "3", "--collisions"}, "--collisions needs --baud"},
      {{"--dir", "/tmp", "--nodes", "3", "--rx-buffer", "0"}, "--rx-buffer: '0'"},
      {{"--dir", "/tmp", "--nodes", "3", "--speed", "9"}, "unknown option '--speed'"},
      {{"--dir", "/tmp", "--nodes", "3", "--no-echo", "4"}, "--no-echo: node 4 is not one of"},
      {{"--dir", "/tmp", "--nodes", "3", "--no-echo", "x"}, "--no-echo: 'x' is not a node"},
      {{"--dir", "/tmp", "--nodes"}, "--nodes needs a value"},
      {{"--dir", "/no/such/dir", "--nodes", "3"}, "/no/such/dir is not a folder"},
  };
  for (const Case& c : cases) {
    BusProcess bus;
    EXPECT_EQ(bus.RunToEnd(RS485BUS_PATH, c.args), 2) << c.reason;
    EXPECT_NE(bus.errors().find(c.reason), std::string::npos) << bus.errors();
    // The reason goes to errors() alone, and no node or "ready" line may come before the refusal.
    EXPECT_TRUE(bus.lines().empty()) << c.reason;
  }
  BusProcess help;
  // Asking for help is not an error: it exits 0 and prints to lines(), even though --dir and
  // --nodes are absent.
  EXPECT_EQ(help.RunToEnd(RS485BUS_PATH, {"--help"}), 0);
  ASSERT_FALSE(help.lines().empty());
  EXPECT_EQ(help.lines()[0].rfind("Usage: rs485bus --dir DIR --nodes", 0), 0u);
}

}  // namespace
