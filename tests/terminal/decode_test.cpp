// A window decoding Modbus RTU on rs485bus: a libmodbus master polls a
// libmodbus slave, both behind transceivers that do not hear themselves, and
// the window on port 3 decodes, pairs and counts what it hears; with +CRC its
// own Send Hex is a request the slave answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QTest>
#include <atomic>
#include <thread>

#include "modbus/rtumonitor.h"
#include "platform/forms/controls.h"
#include "platform/forms/scriptedmessages.h"
#include "support/busfixture.h"
#include "support/modbuspeer.h"
#include "terminal/decodecontrol.h"
#include "terminal/terminals.h"
#include "views/framedecodeview.h"

namespace {

constexpr int kBaud = 1200;
constexpr int kSlave = 17;

class DecodeOnTheBus : public BusFixture {
 protected:
  std::string BusNodes() const override { return "3,4,5,6,7"; }
  std::vector<std::string> ExtraBusArguments() const override {
    return {"--baud", std::to_string(kBaud), "--no-echo", "6,7"};
  }
  void TearDown() override {
    terminals_.reset();
    BusFixture::TearDown();
  }
  void Start() {
    WriteIni("Com485-Params", "Baud", std::to_string(kBaud));
    WriteIni("Com485_1-Params", "Port", "4");
    WriteIni("Com485_1-Params", "Baud", std::to_string(kBaud));
    WriteIni("Form1-Decode", "Protocol", "ModbusRTU");
    WriteIni("Form1-Decode", "ReplyTimeoutMs", "300");
    terminals_ = std::make_unique<Terminals>();
    Main().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
  }
  TForm1& Main() { return terminals_->Main(); }
  const RtuMonitor& Monitor() { return Main().Decode->Monitor(); }
  // Runs the window until its monitor has taken `count` frames (bounded).
  bool FramesTaken(size_t count) {
    return QTest::qWaitFor([&] { return Monitor().Frames() >= count; }, 10000);
  }
  // Lets the window run while a peer's call blocks this thread: the call runs
  // on a thread of its own.
  template <class Call>
  int WhileTheWindowRuns(Call call) {
    int result = 0;
    std::atomic<bool> done = false;
    std::thread peer([&] {
      result = call();
      done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
    peer.join();
    QTest::qWait(100);
    return result;
  }

  ScriptedMessageBoxes boxes_;
  std::unique_ptr<Terminals> terminals_;
};

TEST_F(DecodeOnTheBus, TheWindowDecodesALibraryPollPairsItAndCountsWhatTheMasterDid) {
  Start();
  ASSERT_TRUE(Main().Decode->On());
  ASSERT_TRUE(Main().Decode->View->isVisibleTo(&Main()));
  LibrarySlave slave(bus_.Link(6), kBaud, kSlave, 60'000);
  ASSERT_TRUE(slave.Ok());
  modbus_t* master = ConnectRtu(bus_.Link(7), kBaud, kSlave, 1000);
  ASSERT_NE(master, nullptr);
  uint16_t registers[4];
  uint8_t bits[8];
  EXPECT_EQ(WhileTheWindowRuns([&] { return modbus_read_registers(master, 0, 2, registers); }), 2);
  EXPECT_EQ(WhileTheWindowRuns([&] { return modbus_write_register(master, 3, 77); }), 1);
  EXPECT_EQ(WhileTheWindowRuns([&] { return modbus_read_bits(master, 0, 5, bits); }), 5);
  EXPECT_EQ(WhileTheWindowRuns([&] { return modbus_read_registers(master, 50, 1, registers); }),
            -1);  // Illegal Data Address
  modbus_set_slave(master, 9);
  EXPECT_EQ(WhileTheWindowRuns([&] { return modbus_read_registers(master, 0, 1, registers); }),
            -1);  // nobody answers
  modbus_close(master);
  modbus_free(master);
  ASSERT_TRUE(FramesTaken(9));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Monitor().Devices().count(9) && Monitor().Devices().at(9).noReplies; }, 2000));

  FrameDecodeView& view = *Main().Decode->View;
  QString lines;
  for (size_t i = 0; i < Monitor().Frames(); ++i)
    lines += view.LineOf(i) + "\n";
  SCOPED_TRACE(lines.toStdString());
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_FALSE(Monitor().NoteOf(i).flags & kRtuCrcBad) << i;
    EXPECT_EQ(Monitor().NoteOf(i).Role(), i % 2 ? RtuRole::Reply : RtuRole::Request) << i;
  }
  const DeviceCounts& device = Monitor().Devices().at(kSlave);
  EXPECT_EQ(device.requests, 4u);
  EXPECT_EQ(device.replies, 4u);
  EXPECT_EQ(device.exceptions, 1u);
  EXPECT_EQ(device.noReplies, 0u);
  EXPECT_EQ(Monitor().Devices().at(9).noReplies, 1u);

  // The pane shows and copies a line per frame.
  EXPECT_NE(view.LineOf(0).indexOf("17 Read Holding Registers 0 \u00D72 CRC ok"), -1)
      << view.LineOf(0).toStdString();
  EXPECT_NE(view.LineOf(1).indexOf("\u2192 2 registers: 100 101 CRC ok \u00B7 reply in"), -1)
      << view.LineOf(1).toStdString();
  view.SelectAll();
  view.Copy();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.IsCopying(); }, 5000));
  const QStringList copied = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(copied.size(), 9);
  EXPECT_EQ(copied[6], view.LineOf(6));

  // +CRC: the window's own Send Hex is a request that the slave answers.
  Main().AppendCrc->setChecked(true);
  EXPECT_EQ(ReadIni("Form1-Send", "AppendCrc"), "1");
  Main().EditHex->setText("11 03 00 04 00 01");
  Main().ButtonSendHex->click();
  ASSERT_TRUE(FramesTaken(11));
  EXPECT_EQ(Monitor().NoteOf(9).flags, kRtuRequest | kRtuOwn);
  EXPECT_EQ(Monitor().NoteOf(10).flags, kRtuReply);
  EXPECT_NE(view.LineOf(10).indexOf("\u2192 1 registers: 104 CRC ok"), -1)
      << view.LineOf(10).toStdString();

  // None hides the pane and stores the choice.
  Main().Decode->NoneAction->trigger();
  EXPECT_FALSE(Main().Decode->View->isVisibleTo(&Main()));
  EXPECT_EQ(ReadIni("Form1-Decode", "Protocol"), "None");
}

}  // namespace
