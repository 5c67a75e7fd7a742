// A window as a Modbus slave on rs485bus: a libmodbus master behind a
// transceiver that does not hear itself reads and writes the table of the
// window on port 4, a fault armed in the window gives the error the master
// reports, and the window on port 3 decodes the poll.
#include <gtest/gtest.h>
#include <modbus.h>

#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "KParam/kcheckbox.h"
#include "com485/com485.h"
#include "deviceui/devicecontrol.h"
#include "modbus/crc.h"
#include "modbus/rtumonitor.h"
#include "platform/forms/scriptedmessages.h"
#include "received/framestamp.h"
#include "received/ownecho.h"
#include "support/busfixture.h"
#include "support/modbuspeer.h"
#include "terminal/capturecontrol.h"
#include "terminal/decodecontrol.h"
#include "terminal/statusline.h"
#include "terminal/terminals.h"
#include "views/framedecodeview.h"

namespace {

using namespace std::string_literals;

constexpr int kBaud = 1200;

class DeviceOnTheBus : public BusFixture {
 protected:
  std::string BusNodes() const override { return "3,4,5,6"; }
  std::vector<std::string> ExtraBusArguments() const override {
    return {"--baud", std::to_string(baud_), "--no-echo", "6"};
  }
  void TearDown() override {
    terminals_.reset();
    BusFixture::TearDown();
  }
  void Start() {
    for (const char* section : {"Com485-Params", "Com485_1-Params"})
      WriteIni(section, "Baud", std::to_string(baud_));
    WriteIni("Com485_1-Params", "Port", "4");
    WriteIni("Form1-Decode", "Protocol", "ModbusRTU");
    WriteSecondWindowSlave("17",
                           "holding,0,0x2A\nholding,1,500\nholding,2,7\n"
                           "input,0,9\ncoil,0,1\ncoil,1,0\ndiscrete,0,1\n");
    terminals_ = std::make_unique<Terminals>();
    Main().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
  }
  TForm1& Main() { return terminals_->Main(); }
  TForm1& Device() { return terminals_->Second(); }
  // Runs the windows while the master's call blocks on a thread of its own.
  template <class Call>
  int WhileTheWindowsRun(Call call) {
    int result = 0;
    std::atomic<bool> done = false;
    std::thread master([&] {
      result = call();
      if (result < 0) error_ = errno;
      done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
    master.join();
    QTest::qWait(60);
    return result;
  }

  int baud_ = kBaud;
  int error_ = 0;
  ScriptedMessageBoxes boxes_;
  std::unique_ptr<Terminals> terminals_;
};

TEST_F(DeviceOnTheBus, ALibraryMasterReadsAndWritesTheWindowsTableAndMeetsItsFaults) {
  Start();
  ASSERT_TRUE(Device().Device->Active());
  Device().Status->Refresh();
  EXPECT_NE(Device().Status->FullText().indexOf("| slave 17"), -1)
      << Device().Status->FullText().toStdString();
  modbus_t* master = ConnectRtu(bus_.Link(6), kBaud, 17, 1000);
  ASSERT_NE(master, nullptr);

  uint16_t registers[4] = {};
  uint8_t bits[4] = {};
  ASSERT_EQ(WhileTheWindowsRun([&] { return modbus_read_registers(master, 0, 3, registers); }), 3)
      << modbus_strerror(error_);
  EXPECT_EQ(registers[0], 42);
  EXPECT_EQ(registers[1], 500);
  EXPECT_EQ(
      WhileTheWindowsRun([&] { return modbus_read_input_registers(master, 0, 1, registers); }), 1);
  EXPECT_EQ(registers[0], 9);
  EXPECT_EQ(WhileTheWindowsRun([&] { return modbus_read_bits(master, 0, 2, bits); }), 2);
  EXPECT_EQ(bits[0], 1);
  EXPECT_EQ(bits[1], 0);
  EXPECT_EQ(WhileTheWindowsRun([&] { return modbus_write_register(master, 2, 1234); }), 1);
  EXPECT_EQ(Device().Device->Responder().Table().Get(SlaveTableKind::Holding, 2), 1234);
  EXPECT_EQ(WhileTheWindowsRun([&] { return modbus_read_registers(master, 40, 1, registers); }),
            -1);
  EXPECT_EQ(error_, EMBXILADD);

  // A fault armed in the window for one reply.
  Device().Device->Responder().Fault().Arm({FaultKind::Crc}, 1);
  EXPECT_EQ(WhileTheWindowsRun([&] { return modbus_read_registers(master, 0, 1, registers); }), -1);
  EXPECT_EQ(error_, EMBBADCRC);
  modbus_flush(master);
  EXPECT_EQ(WhileTheWindowsRun([&] { return modbus_read_registers(master, 0, 1, registers); }), 1);
  Device().Device->Responder().Fault().Arm({FaultKind::NoReply}, 1);
  EXPECT_EQ(WhileTheWindowsRun([&] { return modbus_read_registers(master, 0, 1, registers); }), -1);
  EXPECT_EQ(error_, ETIMEDOUT);
  modbus_close(master);
  modbus_free(master);

  // The analyzer in the other window saw every request and its reply.
  const RtuMonitor& monitor = Main().Decode->Monitor();
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.Devices().count(17) > 0; }, 2000));
  QTest::qWait(500);
  QString lines;
  for (size_t i = 0; i < monitor.Frames(); ++i)
    lines += Main().Decode->View->LineOf(i) + "\n";
  SCOPED_TRACE(lines.toStdString());
  const DeviceCounts& device = monitor.Devices().at(17);
  EXPECT_EQ(device.requests, 8u);
  EXPECT_EQ(device.replies, 7u);
  EXPECT_EQ(device.exceptions, 1u);
  EXPECT_EQ(device.crcErrors, 1u);
  EXPECT_EQ(device.noReplies, 1u);
}

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// With the echo check on, the echo is no frame of the pane: the capture's log
// has it as a line of its own, and every other line ends with what the pane
// says of its frame, reply times and missing replies alike.
TEST_F(DeviceOnTheBus, TheCaptureLogEndsEachFrameWithWhatTheDecodePaneSays) {
  WriteIni("Form1-Decode", "ReplyTimeoutMs", "300");
  Start();
  TForm1& master = Main();
  master.Link->CBWaitSame->setChecked(true);
  QTemporaryDir folder;
  master.Capture->LogAction()->setChecked(true);
  ASSERT_TRUE(master.Capture->Start(folder.path().toStdString()));
  const RtuMonitor& monitor = master.Decode->Monitor();
  for (const char* request :
       {"\x11\x03\x00\x00\x00\x02", "\x12\x03\x00\x00\x00\x01", "\x11\x03\x00\x01\x00\x01"}) {
    const size_t frames = monitor.Frames();
    ASSERT_TRUE(master.Link->Send(WithModbusCrc(std::string(request, 6))));
    // Slave 18 is nobody: its request waits out its time-out.
    if (request[0] == 0x11) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.Frames() > frames; }, 5000));
    }
    QTest::qWait(400);
  }
  master.Capture->Stop();

  const FrameIndex& frames = master.Received().Frames();
  QStringList pane;
  for (size_t i = 0; i < frames.Count(); ++i) {
    const QString row = master.Decode->View->LineOf(i);
    const qsizetype stamp = qsizetype(FrameStampText(frames.At(i)).size());
    pane << row.mid(stamp, row.indexOf("  | ") - stamp);
  }
  QStringList logged;
  for (const QString& line : QString::fromStdString(FileText(master.Capture->Writer().LogPath()))
                                 .split('\n', Qt::SkipEmptyParts))
    if (!line.mid(27).startsWith("echo ")) logged << line.mid(line.indexOf(" | ") + 3);
  SCOPED_TRACE(FileText(master.Capture->Writer().LogPath()));
  ASSERT_EQ(pane.size(), 2) << "two replies; the requests' echo is not shown";
  EXPECT_TRUE(pane[0].contains("reply in")) << pane[0].toStdString();
  EXPECT_EQ(logged, pane);
  EXPECT_EQ(monitor.Devices().at(18).noReplies, 1u);
}

// Behind a transceiver that does not hear itself, the echo check reads the
// reply as its echo: bytes that differ from what was sent are shown and
// decoded as what they are.
class DeviceBehindNoEcho : public DeviceOnTheBus {
 protected:
  std::vector<std::string> ExtraBusArguments() const override {
    return {"--baud", std::to_string(kBaud), "--no-echo", "3"};
  }
};

TEST_F(DeviceBehindNoEcho, AReplyTheEchoCheckReadsAsItsEchoIsShownAndDecoded) {
  Start();
  TForm1& master = Main();
  master.Link->CBWaitSame->setChecked(true);
  const std::string reply = WithModbusCrc(std::string("\x11\x03\x02\x00\x2A", 5));
  ASSERT_TRUE(master.Link->Send(WithModbusCrc(std::string("\x11\x03\x00\x00\x00\x01", 6))));
  EXPECT_GT(master.Link->Traffic().echoErrors, 0u);
  const RtuMonitor& monitor = master.Decode->Monitor();
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.Devices().count(17) > 0; }, 3000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.Devices().at(17).replies == 1; }, 3000));
  EXPECT_EQ(master.Received().Copy(0, master.Received().Size()), reply);
  EXPECT_FALSE(master.Received().AnyOwnEcho(0, reply.size()));
}

// The link tells the silence after a request at once: a whole request is
// answered then, a part of one waits for the rest.
TEST_F(DeviceOnTheBus, AWholeRequestIsAnsweredWhenTheLineGoesQuietAndAPartWaits) {
  Start();
  DeviceControl& device = *Device().Device;
  const std::string request = WithModbusCrc(std::string("\x11\x03\x00\x00\x00\x01", 6));
  const auto now = std::chrono::steady_clock::now();
  device.TakeRead(request.substr(0, 5), now);
  device.LineQuiet();
  EXPECT_EQ(device.Replies(), 0u) << "no CRC at its end yet";
  device.TakeRead(request.substr(5), now);
  device.LineQuiet();
  EXPECT_EQ(device.Replies(), 1u) << "answered without waiting for the window";
}

// A send can run handlers (a port that closes under it takes what was
// received): a frame that ends then and plans a new reply leaves the piece
// being sent whole.
TEST_F(DeviceOnTheBus, AFrameThatEndsDuringAReplysSendLeavesThatSendWhole) {
  Start();
  DeviceControl& device = *Device().Device;
  const std::string request = WithModbusCrc("\x11\x03\x00\x00\x00\x01"s);
  const std::string another = WithModbusCrc("\x11\x03\x00\x01\x00\x02"s);
  bool during = false;
  QObject::connect(Device().Link, &TCom485::SendStarted, [&] {
    if (std::exchange(during, true)) return;
    device.TakeRead(another, std::chrono::steady_clock::now());
    device.LineQuiet();
  });
  device.TakeRead(request, std::chrono::steady_clock::now());
  device.LineQuiet();
  EXPECT_TRUE(during);
  EXPECT_EQ(device.Replies(), 1u);
}

// The silence inside a split reply (2.5 characters) counts from the first
// piece's end on the line: with "Wait TX Empty" the send returns once the
// bytes have left, and the second piece must not wait their line time again.
TEST_F(DeviceOnTheBus, ASplitReplysSilenceCountsFromTheFirstPiecesEndOnTheLine) {
  Start();
  TCom485& link = *Device().Link;
  link.CBWaitTXEmpty->SetState(cbChecked);
  std::vector<SendMark> pieces;
  QObject::connect(&link, &TCom485::SendEnded, [&] { pieces.push_back(link.LastSend()); });
  modbus_t* master = ConnectRtu(bus_.Link(6), baud_, 17, 1000);
  ASSERT_NE(master, nullptr);
  uint16_t registers[3] = {};
  Device().Device->Responder().Fault().Arm({FaultKind::Split}, 1);
  EXPECT_EQ(WhileTheWindowsRun([&] { return modbus_read_registers(master, 0, 3, registers); }), 3)
      << modbus_strerror(error_);
  modbus_close(master);
  modbus_free(master);

  ASSERT_EQ(pieces.size(), 2u);
  const RtuTiming timing = RtuTimingFor(baud_);
  const auto firstLeft =
      LineEndOfSend(pieces[0].data.size(), pieces[0].begin, pieces[0].end, timing.byte);
  const auto silence =
      std::chrono::duration_cast<std::chrono::microseconds>(pieces[1].begin - firstLeft);
  EXPECT_GE(silence, (timing.insideFrame + timing.betweenFrames) / 2);
  EXPECT_LT(silence, timing.betweenFrames);

  // The listening window sees one frame with a gap inside.
  const RtuMonitor& monitor = Main().Decode->Monitor();
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.Frames() >= 2; }, 2000));
  QTest::qWait(200);
  QString lines;
  for (size_t i = 0; i < monitor.Frames(); ++i)
    lines += Main().Decode->View->LineOf(i) + "\n";
  SCOPED_TRACE(lines.toStdString());
  ASSERT_EQ(monitor.Frames(), 2u);
  EXPECT_EQ(monitor.NoteOf(0).Role(), RtuRole::Request);
  EXPECT_EQ(monitor.NoteOf(1).flags & (kRtuReply | kRtuCrcBad | kRtuGapInside),
            kRtuReply | kRtuGapInside);
}

// A master that writes the same value again (a periodic write, a retry)
// gets every reply, though a reply to 06 repeats its request byte for byte;
// and a window whose request gets such a reply pairs them. Each on nodes
// that hear themselves and on nodes that do not.
class EchoOnTheBus : public DeviceOnTheBus, public ::testing::WithParamInterface<bool> {
 protected:
  std::string BusNodes() const override { return "3,4,5,6,7"; }
  std::vector<std::string> ExtraBusArguments() const override {
    return {"--baud", std::to_string(baud_), "--no-echo", GetParam() ? "6,7" : "3,4,6,7"};
  }
  const DeviceCounts& Counts(TForm1& window, uint8_t address) {
    const RtuMonitor& monitor = window.Decode->Monitor();
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor.Devices().count(address) > 0; }, 2000));
    return monitor.Devices().at(address);
  }
  std::string Lines(TForm1& window) {
    std::string lines;
    for (size_t i = 0; i < window.Decode->Monitor().Frames(); ++i)
      lines += window.Decode->View->LineOf(i).toStdString() + "\n";
    return lines;
  }
};

TEST_P(EchoOnTheBus, AWriteRepeatedByteForByteIsAnsweredAndPairedEachTime) {
  WriteIni("Form1_1-Decode", "Protocol", "ModbusRTU");
  Start();
  modbus_t* master = ConnectRtu(bus_.Link(6), baud_, 17, 1000);
  ASSERT_NE(master, nullptr);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(WhileTheWindowsRun([&] { return modbus_write_register(master, 2, 1234); }), 1)
        << i << ": " << modbus_strerror(error_);
  modbus_close(master);
  modbus_free(master);

  // The window on port 3 writes the same register of a library slave twice.
  LibrarySlave slave(bus_.Link(7), baud_, 18, 60'000);
  ASSERT_TRUE(slave.Ok());
  const std::string write = WithModbusCrc("\x12\x06\x00\x03\x00\x05"s);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(Main().Link->Send(write));
    QTest::qWait(400);
  }
  QTest::qWait(300);

  for (TForm1* window : {&Main(), &Device()}) {
    SCOPED_TRACE(Lines(*window));
    const DeviceCounts& device = Counts(*window, 17);
    EXPECT_EQ(device.requests, 2u);
    EXPECT_EQ(device.replies, 2u);
    EXPECT_EQ(device.noReplies, 0u);
  }
  SCOPED_TRACE(Lines(Main()));
  const DeviceCounts& library = Counts(Main(), 18);
  EXPECT_EQ(library.requests, 2u);
  EXPECT_EQ(library.replies, 2u);
  EXPECT_EQ(library.noReplies, 0u);
}

INSTANTIATE_TEST_SUITE_P(Nodes, EchoOnTheBus, ::testing::Bool(), [](const auto& info) {
  return info.param ? "WindowsHearThemselves" : "NoneHearsItself";
});

}  // namespace
