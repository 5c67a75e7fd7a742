// The demo's Modbus exchange on rs485bus, on the bus scripts/run starts and
// on an unpaced one: the window on port 4 answers as slave 17, the window on
// port 3 decodes, and a master polls: the window on port 3 itself (+CRC, Send
// Hex), or mbpoll on node 5. Every exchange decodes as two frames, CRC ok,
// paired, whether its reply came as a frame of its own or joined on arrival.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QProcess>
#include <QTest>
#include <fstream>
#include <sstream>

#include "deviceui/devicecontrol.h"
#include "modbus/rtumonitor.h"
#include "platform/forms/controls.h"
#include "platform/forms/scriptedmessages.h"
#include "support/busfixture.h"
#include "terminal/decodecontrol.h"
#include "terminal/terminals.h"
#include "views/framedecodeview.h"

namespace {

constexpr int kExchanges = 5;
constexpr int kSlave = 17;

// The rs485bus arguments of the demo, as scripts/run reads them.
std::vector<std::string> DemoBusArguments() {
  std::ifstream in(VARVIK_SOURCE_DIR "/scripts/demo-bus-arguments");
  std::vector<std::string> words;
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

enum class Bus { Demo, Unpaced };
enum class Master { Window, Mbpoll };
struct Setup {
  Bus bus;
  Master master;
};

class DemoExchange : public BusFixture, public ::testing::WithParamInterface<Setup> {
 protected:
  // The demo's own nodes; everything else of its arguments comes after them.
  std::string BusNodes() const override {
    if (GetParam().bus == Bus::Unpaced) return "3,4,5";
    const auto args = DemoBusArguments();
    const auto nodes = std::find(args.begin(), args.end(), "--nodes");
    return nodes != args.end() && nodes + 1 != args.end() ? *(nodes + 1) : "";
  }
  std::vector<std::string> ExtraBusArguments() const override {
    if (GetParam().bus == Bus::Unpaced) return {"--no-echo", "5"};
    std::vector<std::string> args = DemoBusArguments();
    const auto nodes = std::find(args.begin(), args.end(), "--nodes");
    if (nodes != args.end() && nodes + 1 != args.end()) args.erase(nodes, nodes + 2);
    return args;
  }
  void TearDown() override {
    terminals_.reset();
    BusFixture::TearDown();
  }
  // The demo's INI (the windows at their default 9600 baud), the first window
  // decoding with +CRC, the second answering as slave 17 without delay.
  void Start() {
    WriteIni("Com485_1-Params", "Port", "4");
    WriteIni("Form1-Decode", "Protocol", "ModbusRTU");
    WriteIni("Form1-Send", "AppendCrc", "1");
    WriteSecondWindowSlave(std::to_string(kSlave),
                           "holding,0,10\nholding,1,11\nholding,2,12\nholding,3,13\n");
    WriteIni("Form1_1-Slave", "DelayMs", "0");
    terminals_ = std::make_unique<Terminals>();
    Main().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
    ASSERT_TRUE(Device().Device->Active());
  }
  TForm1& Main() { return terminals_->Main(); }
  TForm1& Device() { return terminals_->Second(); }
  const RtuMonitor& Monitor() { return Main().Decode->Monitor(); }

  // One poll of holding registers 0 to 3, the windows running meanwhile.
  void Poll(int exchange) {
    if (GetParam().master == Master::Window) {
      Main().EditHex->setText("11 03 00 00 00 04");
      Main().ButtonSendHex->click();
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return Device().Device->Replies() > uint64_t(exchange); }, 3000));
    } else {
      QProcess mbpoll;
      mbpoll.start("mbpoll",
                   {"-m", "rtu", "-b", "9600", "-P", "none", "-a", QString::number(kSlave), "-0",
                    "-r", "0", "-c", "4", "-1", "-o", "1", QString::fromStdString(bus_.Link(5))});
      ASSERT_TRUE(mbpoll.waitForStarted(5000)) << "mbpoll: " << mbpoll.errorString().toStdString();
      ASSERT_TRUE(QTest::qWaitFor([&] { return mbpoll.state() == QProcess::NotRunning; }, 5000));
      const QString said = mbpoll.readAllStandardOutput() + mbpoll.readAllStandardError();
      ASSERT_EQ(mbpoll.exitCode(), 0) << said.toStdString();
      EXPECT_NE(said.indexOf("[3]:"), -1) << said.toStdString();
    }
    QTest::qWait(300);  // a poll or so a second, as a person sends
  }

  // Every frame the first window decoded, the parts of frames joined on arrival each.
  std::vector<uint16_t> DecodedFlags() {
    std::vector<uint16_t> flags;
    for (size_t i = Monitor().First(); i < Monitor().Frames(); ++i) {
      const RtuNote note = Monitor().NoteOf(i);
      if (note.parts.empty()) flags.push_back(note.flags);
      for (const RtuPart& part : note.parts)
        flags.push_back(part.flags);
    }
    return flags;
  }

  ScriptedMessageBoxes boxes_;
  std::unique_ptr<Terminals> terminals_;
};

TEST_P(DemoExchange, EveryExchangeIsTwoFramesCrcOkAndPaired) {
  if (GetParam().master == Master::Mbpoll) node5_.reset();  // mbpoll's node
  Start();
  for (int i = 0; i < kExchanges; ++i)
    Poll(i);
  (void)QTest::qWaitFor([&] { return DecodedFlags().size() >= 2 * kExchanges; }, 5000);
  QTest::qWait(200);

  std::string lines;
  for (size_t i = Monitor().First(); i < Monitor().Frames(); ++i)
    lines += Main().Decode->View->LineOf(i).toStdString() + "\n";
  SCOPED_TRACE(lines);
  const std::vector<uint16_t> flags = DecodedFlags();
  ASSERT_EQ(flags.size(), size_t(2 * kExchanges));
  // Role, CRC and pairing; a loaded machine may add timing flags.
  const uint16_t judged =
      kRtuRequest | kRtuReply | kRtuOwn | kRtuCrcBad | kRtuBadSize | kRtuNoReply | kRtuLate;
  const uint16_t own = GetParam().master == Master::Window ? kRtuOwn : 0;
  for (size_t i = 0; i < flags.size(); i += 2) {
    EXPECT_EQ(flags[i] & judged, kRtuRequest | own) << i;
    EXPECT_EQ(flags[i + 1] & judged, kRtuReply) << i + 1;
  }
  const DeviceCounts& device = Monitor().Devices().at(kSlave);
  EXPECT_EQ(device.requests, uint64_t(kExchanges));
  EXPECT_EQ(device.replies, uint64_t(kExchanges));
  EXPECT_EQ(device.crcErrors, 0u);
  EXPECT_EQ(device.noReplies, 0u);
}

std::string SetupName(const ::testing::TestParamInfo<Setup>& info) {
  return std::string(info.param.bus == Bus::Demo ? "DemoBus" : "Unpaced") +
         (info.param.master == Master::Window ? "WindowMaster" : "Mbpoll");
}

INSTANTIATE_TEST_SUITE_P(Buses, DemoExchange,
                         ::testing::Values(Setup{Bus::Demo, Master::Window},
                                           Setup{Bus::Demo, Master::Mbpoll}),
                         SetupName);
// Bytes as fast as a pty takes them: a reply comes as one read, before or
// after the decoding took its request's frame.
INSTANTIATE_TEST_SUITE_P(UnpacedBus, DemoExchange,
                         ::testing::Values(Setup{Bus::Unpaced, Master::Window},
                                           Setup{Bus::Unpaced, Master::Mbpoll}),
                         SetupName);

}  // namespace
