// The terminal windows when a device is unplugged and plugged again, on
// rs485bus: the status line says so, shows no box, spends no CPU while it waits,
// keeps what it showed and works again once the device is back.
#include <gtest/gtest.h>

#include <time.h>

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "KParam/tkparam.h"
#include "com485/com485.h"
#include "platform/forms/controls.h"
#include "platform/forms/scriptedmessages.h"
#include "support/busfixture.h"
#include "terminal/portreader.h"
#include "terminal/statusline.h"
#include "terminal/terminals.h"

namespace {

// Copies the store from its first byte, so a comparison covers everything received since the start
// and would also show lost or doubled text.
std::string Got(const TForm1& window) {
  return window.Received().Copy(0, window.Received().Size());
}

// Refreshes first, so the text is judged as of now. A miss prints the whole status line. The
// EXPECT_TRUE around each call adds the line of the test that asked.
bool StatusShows(TForm1& window, const char* text) {
  window.Status->Refresh();
  const bool shown = window.Status->FullText().contains(text);
  EXPECT_TRUE(shown) << window.Status->FullText().toStdString();
  return shown;
}

// Counts the time of all threads of the process, so work done beside the event loop is measured
// too. Only the difference of two calls means anything here.
double ProcessCpuSeconds() {
  timespec used{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

class UnplugTest : public BusFixture {
 protected:
  void SetUp() override {
    BusFixture::SetUp();
    // Written before the windows are built, so the second one starts on port 4 and the two can
    // talk over the bus.
    WriteIni("Com485_1-Params", "Port", "4");
    terminals_ = std::make_unique<Terminals>();
    Main().show();
  }
  void TearDown() override {
    // The windows go first, while the bus they have open is still there.
    terminals_.reset();
    BusFixture::TearDown();
  }
  TForm1& Main() { return terminals_->Main(); }
  TForm1& Second() { return terminals_->Second(); }

  ScriptedMessageBoxes boxes_;
  std::unique_ptr<Terminals> terminals_;
};

TEST_F(UnplugTest, WindowSaysDisconnectedAndReconnectsByItselfWithoutABox) {
  Main().ButtonSend->click();
  // One click sends the five bytes of "Kissa". The second send below makes it 10, which shows that
  // reconnecting did not empty the store.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Second().Received().Size() == 5; }, 5000));

  ASSERT_EQ(bus_.Command("unplug 4"), "unplugged 4");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Second().Link->Disconnected(); }, 5000));
  EXPECT_FALSE(Second().Link->Opened());
  EXPECT_TRUE(StatusShows(Second(), "| disconnected |"));
  EXPECT_TRUE(StatusShows(Main(), "| open |"));
  EXPECT_FALSE(Second().Link->Receiving()) << "nothing can arrive";
  EXPECT_EQ(Got(Second()), "Kissa");  // what it showed stays
  Second().ButtonSend->click();       // a send while disconnected does nothing
  EXPECT_TRUE(Main().Link->Opened());

  // The reply goes on after the port number, so only its beginning is compared: rfind with
  // position 0 matches nowhere but at the start.
  ASSERT_EQ(bus_.Command("plug 4").rfind("plugged 4 ", 0), 0u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Second().Link->Opened(); }, 5000));
  EXPECT_FALSE(Second().Link->Disconnected());
  EXPECT_TRUE(StatusShows(Second(), "| reconnected |"));
  EXPECT_TRUE(Second().Link->Receiving());
  EXPECT_TRUE(boxes_.Shown().empty());

  Main().ButtonSend->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Second().Received().Size() == 10; }, 5000));
  EXPECT_EQ(Got(Second()), "KissaKissa");
}

TEST_F(UnplugTest, WhileDisconnectedTheProgramUsesUnderOnePercentOfACore) {
  ASSERT_EQ(bus_.Command("unplug 3"), "unplugged 3");
  ASSERT_EQ(bus_.Command("unplug 4"), "unplugged 4");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Main().Link->Disconnected() && Second().Link->Disconnected(); }, 5000));
  QTest::qWait(200);  // the first tries to reopen are over
  // The elapsed time is measured rather than taken as 3 s, since the loop may end late.
  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = ProcessCpuSeconds();
  // The event loop itself, as the program runs it (QTest::qWait would wake every 10 ms).
  QEventLoop loop;
  QTimer::singleShot(3000, &loop, &QEventLoop::quit);
  loop.exec();
  const double cpu = ProcessCpuSeconds() - cpuStart;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  // Over 3 s this allows about 30 ms of CPU for the whole process, with both windows waiting.
  EXPECT_LT(cpu / wall, 0.01) << cpu << " s of CPU in " << wall << " s";
  EXPECT_TRUE(Main().Link->Disconnected());
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(UnplugTest, ChoosingAnotherPortWhileDisconnectedEndsTheWait) {
  ASSERT_EQ(bus_.Command("unplug 3"), "unplugged 3");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Main().Link->Disconnected(); }, 5000));
  // Port 6 must have its entry before it is chosen: the click on OK has to open it at once, as the
  // check after it does not wait.
  WriteIni("Ports", "6", bus_.Link(5));
  node5_.reset();
  Main().Link->ParamPort->SetAsInteger(6);
  Main().Link->ButtonOK->click();
  EXPECT_TRUE(Main().Link->Opened());
  EXPECT_FALSE(Main().Link->Disconnected());
  ASSERT_EQ(bus_.Command("plug 3").rfind("plugged 3 ", 0), 0u);
  // Gives a leftover wait for port 3 the time to act. If it were still running, the window could
  // jump back to the old device.
  QTest::qWait(300);
  EXPECT_EQ(Main().Link->Port(), 6);  // the old device's return changes nothing
  EXPECT_TRUE(boxes_.Shown().empty());
}

}  // namespace

namespace {

// The windows of the program keep the texts sent from each edit.
using WindowHistory = UnplugTest;

// The newest text has number 1, so after "one" and "two" the older is number 2. The hex edit
// counts in a section of its own, and the other window's section stays unwritten.
TEST_F(WindowHistory, SentTextsComeBackWithUpAndStayInTheIni) {
  for (const char* text : {"one", "two"}) {
    Main().EditSend->setText(text);
    Main().ButtonSend->click();
  }
  Main().EditHex->setText("41 42");
  Main().ButtonSendHex->click();
  // With the edit empty, "two" can only come back from the history.
  Main().EditSend->clear();
  QTest::keyClick(Main().EditSend, Qt::Key_Up);
  EXPECT_EQ(Main().EditSend->text(), "two");
  EXPECT_EQ(ReadIni("Form1-SendHistory", "2"), "\"one\"");
  EXPECT_EQ(ReadIni("Form1-HexHistory", "1"), "\"41 42\"");
  EXPECT_EQ(ReadIni("Form1_1-SendHistory", "1"), "<absent>");
}

}  // namespace
