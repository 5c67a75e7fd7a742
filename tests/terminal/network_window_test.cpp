// The terminal windows on a port on another computer: port 4 is ser2net's
// RFC 2217 accepter in front of rs485bus node 4, port 3 a local node.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "KParam/tkparam.h"
#include "com485/com485.h"
#include "deviceui/devicecontrol.h"
#include "hextext/hextext.h"
#include "platform/forms/controls.h"
#include "platform/forms/scriptedmessages.h"
#include "platform/serial/serialbaud_posix.h"
#include "received/framegap.h"
#include "support/busfixture.h"
#include "support/modbuspeer.h"
#include "support/serialservers.h"
#include "support/tshark.h"
#include "terminal/capturecontrol.h"
#include "terminal/decodecontrol.h"
#include "terminal/statusline.h"
#include "terminal/terminals.h"
#include "views/framedecodeview.h"

namespace {

std::string Got(const TForm1& window) {
  return window.Received().Copy(0, window.Received().Size());
}

std::string StatusOf(TForm1& window) {
  window.Status->Refresh();
  return window.Status->FullText().toStdString();
}

class NetworkWindow : public BusFixture {
 protected:
  void SetUp() override {
    BusFixture::SetUp();
    server_ = std::make_unique<Ser2net>(Dir(), bus_.Link(4), bus_.Link(6));
    ASSERT_TRUE(server_->Start()) << "ser2net did not start";
    WriteIni("Ports", "4", server_->Rfc2217Address());
    WriteIni("Com485_1-Params", "Port", "4");
    BeforeWindows();
    terminals_ = std::make_unique<Terminals>();
    Main().show();
  }
  void TearDown() override {
    terminals_.reset();
    server_.reset();
    BusFixture::TearDown();
  }
  std::string BusNodes() const override { return "3,4,5,6"; }
  // Settings written before the windows start.
  virtual void BeforeWindows() {}
  TForm1& Main() { return terminals_->Main(); }
  TForm1& Second() { return terminals_->Second(); }

  // The rate the server has set on node 4's pty.
  std::uint32_t ServerRate() const {
    const int fd = open(bus_.Device(4).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    std::uint32_t baud = 0;
    EXPECT_EQ(GetBaudRate(fd, baud), 0);
    close(fd);
    return baud;
  }

  ScriptedMessageBoxes boxes_;
  std::unique_ptr<Ser2net> server_;
  std::unique_ptr<Terminals> terminals_;
};

TEST_F(NetworkWindow, BytesGoBothWaysAndTheStatusLineMarksTheNetworkPort) {
  ASSERT_TRUE(Second().Link->Opened()) << Second().Link->OpenError();
  Main().ButtonSend->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Second().Received().Size() == 5; }, 5000));
  EXPECT_EQ(Got(Second()), "Kissa");
  Second().EditHex->setText("FF FF 00 FF");
  Second().ButtonSendHex->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Main().Received().Size() >= 9; }, 5000));
  EXPECT_EQ(Got(Main()).substr(5), std::string("\xff\xff\x00\xff", 4));
  EXPECT_NE(StatusOf(Second()).find("| network port"), std::string::npos) << StatusOf(Second());
  EXPECT_EQ(StatusOf(Main()).find("| network port"), std::string::npos);
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(NetworkWindow, ABaudChangeInTheLinkDialogReachesTheServersPort) {
  ASSERT_EQ(ServerRate(), 9600u);
  Second().Link->ParamBaud->SetValue(57600);
  Second().Link->ButtonOK->click();
  ASSERT_TRUE(Second().Link->Opened());
  EXPECT_EQ(ServerRate(), 57600u);
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(NetworkWindow, AServerStoppedAndStartedAgainIsReconnectedWithoutAHand) {
  server_->Stop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Second().Link->Disconnected(); }, 5000));
  EXPECT_NE(StatusOf(Second()).find("| disconnected |"), std::string::npos);
  ASSERT_TRUE(server_->Start());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Second().Link->Opened(); }, 5000));
  EXPECT_NE(StatusOf(Second()).find("| reconnected |"), std::string::npos);
  Main().ButtonSend->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Second().Received().Size() == 5; }, 5000));
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(NetworkWindow, ConnectingToAServerThatDoesNotAnswerLeavesTheWindowRunning) {
  const FullListener full;
  Second().Link->UseAddress("tcp://127.0.0.1:" + std::to_string(full.port()));
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(50);
  boxes_.Answer(mrAbort);
  Second().Link->ButtonOK->click();
  EXPECT_FALSE(Second().Link->Opened());
  EXPECT_NE(Second().Link->OpenError().find("no answer within 3 s"), std::string::npos)
      << Second().Link->OpenError();
  EXPECT_GT(ticks, 40) << "the window's timers ran while it connected";
}

// A Modbus poll at 19200 baud through ser2net: a libmodbus master on node 7
// reads 8 and 60 registers in turn from a libmodbus slave on node 8 that
// answers 50 ms after each request, and window 2 decodes it from node 4
// behind the server. The server sends a reply of 60 registers (125 bytes) in
// packets of at most 64 bytes, each when its buffer is full or the line has
// been quiet for a while: as arrival times go, the reply has a silence inside
// that the line never had, longer than the line's frame gap.
class NetworkModbusPoll : public NetworkWindow {
 protected:
  static constexpr int kBaud = 19200;
  static constexpr int kPolls = 12;
  std::string BusNodes() const override { return "3,4,5,6,7,8"; }
  std::vector<std::string> ExtraBusArguments() const override {
    return {"--baud", std::to_string(kBaud), "--no-echo", "7,8"};
  }
  // Runs exchange(context, i) kPolls times from a libmodbus master on node 7
  // while the windows run, 50 ms apart.
  template <class Exchange>
  void RunMaster(Exchange exchange) {
    std::atomic<bool> done = false;
    std::thread master([&] {
      modbus_t* context = ConnectRtu(bus_.Link(7), kBaud, 17, 1000);
      for (int i = 0; context && i < kPolls; ++i) {
        exchange(context, i);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (context) {
        modbus_close(context);
        modbus_free(context);
      }
      done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
    master.join();
  }
  // Polls 8 and 60 registers in turn; how many were answered.
  int Poll() {
    std::atomic<int> answered = 0;
    RunMaster([&](modbus_t* context, int i) {
      std::uint16_t registers[60];
      const int count = i % 2 ? 60 : 8;
      answered += modbus_read_registers(context, 0, count, registers) == count;
    });
    return answered;
  }
};

TEST_F(NetworkModbusPoll, FramesTheServerBatchedAreWholeUnflaggedAndThePaneSaysWhy) {
  TForm1& window = Second();
  for (TForm1* each : {&Main(), &window}) {
    each->Link->ParamBaud->SetValue(kBaud);
    each->Link->ButtonOK->click();
    ASSERT_TRUE(each->Link->Opened()) << each->Link->OpenError();
    each->Decode->Change({DecodeProtocol::ModbusRtu, 1000});
  }
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Decode->TimingNote->isVisible(); }, 2000));
  EXPECT_NE(window.Decode->TimingNote->text().indexOf("not judged"), -1);
  EXPECT_FALSE(Main().Decode->TimingNote->isVisibleTo(&Main()));
  EXPECT_EQ(window.Received().Frames().Gap(), NetworkFrameGap(kBaud));
  EXPECT_EQ(Main().Received().Frames().Gap(), FrameGapFor(kBaud, 0));
  window.Capture->LogAction()->setChecked(true);
  ASSERT_TRUE(window.Capture->Start(Dir() + "/capture"));
  LibrarySlave slave(bus_.Link(8), kBaud, 17, 50'000, 60);
  ASSERT_TRUE(slave.Ok());
  // Just after connecting, a read can come late and take a request with its
  // reply: the poll begins once the link has settled.
  QTest::qWait(1000);
  ASSERT_EQ(Poll(), kPolls);
  const RtuMonitor& monitor = window.Decode->Monitor();
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.Frames() >= 2 * kPolls; }, 5000))
      << monitor.Frames();
  window.Capture->Stop();

  // Each frame is one frame of the store, whole, paired, and not flagged.
  QString lines;
  for (size_t i = 0; i < monitor.Frames(); ++i)
    lines += window.Decode->View->LineOf(i) + "\n";
  SCOPED_TRACE(lines.toStdString());
  EXPECT_EQ(window.Received().Frames().Count(), size_t(2 * kPolls));
  for (size_t i = 0; i < monitor.Frames(); ++i) {
    const RtuNote note = monitor.NoteOf(i);
    EXPECT_EQ(note.flags & ~kRtuOwn, i % 2 ? kRtuReply : kRtuRequest) << i;
    EXPECT_EQ(window.Received().Frames().At(i).size, i % 2 == 0   ? 8u
                                                     : i % 4 == 1 ? 21u
                                                                  : 125u)
        << i;
  }
  EXPECT_EQ(monitor.Devices().at(17).replies, size_t(kPolls));
  EXPECT_EQ(monitor.Devices().at(17).timingFlags, 0u);
  // The capture says the same: no timing on its lines, nor the wrong gap bit.
  std::ifstream log(window.ReceivePath().Capture().LogPath());
  std::stringstream logText;
  logText << log.rdbuf();
  ASSERT_FALSE(logText.str().empty());
  EXPECT_EQ(logText.str().find("too close"), std::string::npos) << logText.str();
  EXPECT_EQ(logText.str().find("gap inside"), std::string::npos) << logText.str();
  EXPECT_NE(logText.str().find("reply in"), std::string::npos) << logText.str();
  const TsharkRead read = TsharkFields(window.ReceivePath().Capture().PcapngPath(),
                                       {"frame.packet_flags_wrong_inter_frame_gap_error"});
  ASSERT_TRUE(read.ok) << read.errors;
  ASSERT_EQ(read.rows.size(), size_t(2 * kPolls));
  for (const auto& row : read.rows)
    EXPECT_EQ(row[0], "0");
  EXPECT_TRUE(boxes_.Shown().empty());
}

// Window 2 behind ser2net answers as slave 17: a master writes 60 registers
// (a request of 129 bytes, which the server sends in two packets) and reads
// them back. Each write is one request, answered, and lands in the table.
class NetworkSlave : public NetworkModbusPoll {
 protected:
  void BeforeWindows() override {
    std::string rows;
    for (int i = 0; i < 60; ++i)
      rows += "holding," + std::to_string(i) + ",0\n";
    WriteSecondWindowSlave("17", rows);
  }
};

TEST_F(NetworkSlave, ALongWriteTheServerSendsInPacketsIsOneRequestAndAnswered) {
  TForm1& window = Second();
  window.Link->ParamBaud->SetValue(kBaud);
  window.Link->ButtonOK->click();
  ASSERT_TRUE(window.Link->Opened()) << window.Link->OpenError();
  ASSERT_TRUE(window.Device->Active());
  QTest::qWait(1000);  // the connection settles before the master begins
  std::atomic<int> written = 0, readBack = 0;
  RunMaster([&](modbus_t* context, int i) {
    std::uint16_t values[60], got[60];
    for (int k = 0; k < 60; ++k)
      values[k] = std::uint16_t(1000 * i + k);
    written += modbus_write_registers(context, 0, 60, values) == 60;
    readBack +=
        modbus_read_registers(context, 0, 60, got) == 60 && std::equal(values, values + 60, got);
  });
  std::string sizes;
  for (size_t i = 0; i < window.Received().Frames().Count(); ++i)
    sizes += std::to_string(window.Received().Frames().At(i).size) + ":" +
             HexDump(window.Received().Copy(window.Received().Frames().At(i).offset, 12)) + "\n";
  SCOPED_TRACE(sizes);
  EXPECT_EQ(written, kPolls);
  EXPECT_EQ(readBack, kPolls);
  EXPECT_EQ(window.Device->Replies(), uint64_t(2 * kPolls));
}

}  // namespace
