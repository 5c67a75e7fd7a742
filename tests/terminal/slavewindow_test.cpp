// A window as a Modbus slave on rs485bus: a libmodbus master behind a
// transceiver that does not hear itself reads and writes the table of the
// window on port 4, a fault armed in the window gives the error the master
// reports, and the window on port 3 decodes the poll.
#include <gtest/gtest.h>
#include <modbus.h>

#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <fstream>
#include <thread>

#include "KParam/kcheckbox.h"
#include "com485/com485.h"
#include "modbus/crc.h"
#include "modbus/rtumonitor.h"
#include "platform/forms/scriptedmessages.h"
#include "received/framestamp.h"
#include "support/busfixture.h"
#include "support/modbuspeer.h"
#include "terminal/capturecontrol.h"
#include "terminal/decodecontrol.h"
#include "terminal/devicecontrol.h"
#include "terminal/statusline.h"
#include "terminal/terminals.h"
#include "views/framedecodeview.h"

namespace {

constexpr int kBaud = 1200;

class DeviceOnTheBus : public BusFixture {
 protected:
  std::string BusNodes() const override { return "3,4,5,6"; }
  std::vector<std::string> ExtraBusArguments() const override {
    return {"--baud", std::to_string(kBaud), "--no-echo", "6"};
  }
  void TearDown() override {
    terminals_.reset();
    BusFixture::TearDown();
  }
  void Start() {
    for (const char* section : {"Com485-Params", "Com485_1-Params"})
      WriteIni(section, "Baud", std::to_string(kBaud));
    WriteIni("Com485_1-Params", "Port", "4");
    WriteIni("Form1-Decode", "Protocol", "ModbusRTU");
    std::ofstream(Dir() + "/table.csv") << "table,address,value\n"
                                           "holding,0,0x2A\nholding,1,500\nholding,2,7\n"
                                           "input,0,9\ncoil,0,1\ncoil,1,0\ndiscrete,0,1\n";
    WriteIni("Form1_1-Slave", "Enabled", "1");
    WriteIni("Form1_1-Slave", "Addresses", "17");
    WriteIni("Form1_1-Slave", "Table", "table.csv");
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
    if (request[0] == 0x11)
      ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.Frames() > frames; }, 5000));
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

}  // namespace
