// The terminal windows on a port on another computer: port 4 is ser2net's
// RFC 2217 accepter in front of rs485bus node 4, port 3 a local node.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTest>
#include <QTimer>

#include "KParam/tkparam.h"
#include "com485/com485.h"
#include "platform/forms/controls.h"
#include "platform/forms/scriptedmessages.h"
#include "platform/serial/serialbaud_posix.h"
#include "support/busfixture.h"
#include "support/serialservers.h"
#include "terminal/statusline.h"
#include "terminal/terminals.h"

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
    terminals_ = std::make_unique<Terminals>();
    Main().show();
  }
  void TearDown() override {
    terminals_.reset();
    server_.reset();
    BusFixture::TearDown();
  }
  std::string BusNodes() const override { return "3,4,5,6"; }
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

}  // namespace
