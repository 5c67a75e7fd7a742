// Repeating a send: the slots of its schedule, and the windows repeating on
// rs485bus, counted by node 5 that hears everything they send.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSpinBox>
#include <QTest>
#include <chrono>
#include <functional>

#include "KParam/kcheckbox.h"
#include "com485/com485.h"
#include "platform/forms/controls.h"
#include "platform/forms/scriptedmessages.h"
#include "support/busfixture.h"
#include "terminal/repeatcontrol.h"
#include "terminal/repeatsend.h"
#include "terminal/statusline.h"
#include "terminal/terminals.h"

namespace {

using Clock = RepeatSchedule::Clock;
using std::chrono::milliseconds;

TEST(RepeatSchedule, TakesEachSlotOnceAndSkipsTheSlotsThatPassed) {
  const Clock::time_point start{};
  RepeatSchedule schedule(start, milliseconds(50));
  const struct {
    double nowMs;  // when the slot before was sent
    int nextMs;
    const char* why;
  } steps[] = {
      {0.2, 50, "the first send ends at once"},
      {50.3, 100, "a slot sent on time"},
      {99.6, 150, "a timer that fired early takes the next slot, not its own again"},
      {180, 200, "a send that ran long: 150 is gone, no burst"},
      {400, 450, "a slot right at now has passed"},
      {451, 500, "late, but before the following slot"},
  };
  for (const auto& step : steps) {
    const auto now = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double, std::milli>(step.nowMs));
    EXPECT_EQ(schedule.Next(now), start + milliseconds(step.nextMs)) << step.why;
  }
}

class RepeatOnTheBus : public BusFixture {
 protected:
  void TearDown() override {
    terminals_.reset();
    BusFixture::TearDown();
  }
  void Start(int periodMs) {
    WriteIni("Com485_1-Params", "Port", "4");
    WriteIni("Form1-Repeat", "PeriodMs", std::to_string(periodMs));
    terminals_ = std::make_unique<Terminals>();
    Main().show();
    // A send purges what its port has not sent yet; on a pty that is what the
    // bus has not read yet. Waiting for the echo makes a busy machine's late
    // bus no loss.
    Main().Link->CBWaitSame->setChecked(true);
  }
  TForm1& Main() { return terminals_->Main(); }
  TForm1& Second() { return terminals_->Second(); }
  const RepeatSend& Repeat() { return *Main().Repeat->Repeat(); }

  // What node 5 heard until it holds at least size bytes, and then for a
  // while more in which the windows keep running (bounded).
  std::string HeardByNode5(size_t size) {
    std::string heard;
    const bool enough = QTest::qWaitFor(
        [&] {
          heard += ReadFromNode5();
          return heard.size() >= size;
        },
        10000);
    EXPECT_TRUE(enough) << heard.size() << " of " << size << " bytes";
    QTest::qWait(300);
    return heard + ReadFromNode5();
  }
  // Waits until the main window's repeat has sent count times (bounded).
  bool SentTimes(std::uint64_t count) {
    return QTest::qWaitFor([&] { return Repeat().Counts().sends >= count; }, 10000);
  }
  std::string StatusText() {
    Main().Status->Refresh();
    return Main().Status->FullText().toStdString();
  }

  ScriptedMessageBoxes boxes_;
  std::unique_ptr<Terminals> terminals_;
};

std::string Times(const std::string& bytes, std::uint64_t count) {
  std::string all;
  for (std::uint64_t i = 0; i < count; ++i)
    all += bytes;
  return all;
}

TEST_F(RepeatOnTheBus, Every50MsNode5HearsExactlyTheSendsCountedAndNoSlotTwice) {
  Start(50);
  ASSERT_EQ(Main().Repeat->Period->value(), 50);
  const struct {
    int baud;
    int runMs;
    Clock::duration spacing;  // at least between two sends
  } cases[] = {
      {9600, 5000, milliseconds(50)},
      // The 5 bytes take 166.7 ms on the line: slots before they can have left are skipped.
      {300, 2000, milliseconds(166)},
  };
  for (const auto& c : cases) {
    Main().Link->SetBaud(c.baud);
    Main().EditSend->setText("Kissa");
    Main().Repeat->Box->setChecked(true);
    const Clock::time_point started = Clock::now();
    Main().ButtonSend->click();
    // The bytes were taken at the click.
    Main().EditSend->setText("Hund");
    QTest::qWait(c.runMs);
    Main().Repeat->Box->setChecked(false);
    const Clock::duration ran = Clock::now() - started;
    EXPECT_FALSE(Repeat().Running());

    const std::uint64_t sends = Repeat().Counts().sends;
    EXPECT_EQ(HeardByNode5(sends * 5), Times("Kissa", sends)) << "nothing after the stop";
    EXPECT_EQ(Repeat().Counts().sends, sends);
    // At most one send per slot of the time it ran; at least a few on a busy machine.
    EXPECT_LE(sends, std::uint64_t(ran / c.spacing) + 1) << c.baud;
    EXPECT_GE(sends, std::uint64_t(c.runMs / 250)) << c.baud;
    EXPECT_NE(StatusText().find("| repeat " + std::to_string(sends) + " | replies 0 |"),
              std::string::npos)
        << StatusText();
  }
}

TEST_F(RepeatOnTheBus, WithTheBoxUntickedEachClickSendsOnce) {
  Start(20);
  Main().ButtonSend->click();
  Main().ButtonSendHex->click();
  EXPECT_EQ(HeardByNode5(7), "Kissa\r\n");
  EXPECT_FALSE(Repeat().Running());
  EXPECT_EQ(StatusText().find("| repeat"), std::string::npos) << StatusText();
  // Enter in the period box takes the period and sends nothing.
  Main().Repeat->Period->setFocus();
  Main().Repeat->Period->selectAll();
  QTest::keyClicks(Main().Repeat->Period, "250");
  QTest::keyClick(Main().Repeat->Period, Qt::Key_Return);
  EXPECT_EQ(Main().Repeat->Period->value(), 250);
  QTest::qWait(300);
  EXPECT_EQ(ReadFromNode5(), "");
}

TEST_F(RepeatOnTheBus, ASendDuringARepeatStartsItAnewAndABadOneLeavesItAsItWas) {
  Start(30);
  Main().Repeat->Box->setChecked(true);
  Main().EditHex->setText("01 02");
  Main().ButtonSendHex->click();
  ASSERT_TRUE(SentTimes(3));
  Main().EditHex->setText("0d 5 0a");
  Main().ButtonSendHex->click();
  EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{"'$5 ' is not a valid integer value"});
  EXPECT_TRUE(Repeat().Running());
  EXPECT_EQ(Repeat().Bytes(), "\x01\x02");
  const std::uint64_t pairs = Repeat().Counts().sends;

  Main().EditSend->setText("K");
  Main().ButtonSend->click();
  ASSERT_TRUE(SentTimes(3));
  Main().Repeat->Box->setChecked(false);
  const std::uint64_t ks = Repeat().Counts().sends;
  EXPECT_EQ(HeardByNode5(2 * pairs + ks), Times("\x01\x02", pairs) + Times("K", ks));
}

TEST_F(RepeatOnTheBus, EscapeUntickingAndHidingTheWindowEachStopAtOnce) {
  Start(50);
  Main().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
  const struct {
    const char* way;
    std::function<void()> stop;
    bool ticked;  // the box after the stop
  } ways[] = {
      {"Escape", [&] { QTest::keyClick(Main().EditSend, Qt::Key_Escape); }, true},
      {"Escape in the period", [&] { QTest::keyClick(Main().Repeat->Period, Qt::Key_Escape); },
       true},
      {"untick", [&] { Main().Repeat->Box->setChecked(false); }, false},
      {"hide", [&] { Main().hide(); }, true},
  };
  for (const auto& way : ways) {
    Main().show();
    Main().Repeat->Box->setChecked(true);
    Main().ButtonSend->click();
    ASSERT_TRUE(SentTimes(3)) << way.way;
    way.stop();
    EXPECT_FALSE(Repeat().Running()) << way.way;
    const std::uint64_t sends = Repeat().Counts().sends;
    EXPECT_EQ(HeardByNode5(sends * 5), Times("Kissa", sends)) << way.way;
    EXPECT_EQ(Main().Repeat->Box->isChecked(), way.ticked) << way.way;
  }
}

TEST_F(RepeatOnTheBus, RepliesCountSendsThatGotAResponseOnce) {
  Start(RepeatControl::kMaxPeriodMs);
  Main().Repeat->Box->setChecked(true);
  // The echo read by the echo check, and read by the window.
  for (const bool echoCheck : {true, false}) {
    Main().Link->CBWaitSame->setChecked(echoCheck);
    Main().ButtonClear->click();
    // Each click starts a new run, counted from 0.
    Main().ButtonSend->click();
    const size_t echo = echoCheck ? 0 : 5;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Main().Received().Size() >= echo; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(Repeat().Counts().replies, 0u) << "the echo is no reply";
    WriteFromNode5("!");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Repeat().Counts().replies == 1; }, 5000));
    WriteFromNode5("?");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Main().Received().Size() >= echo + 2; }, 5000));
    EXPECT_EQ(Repeat().Counts().sends, 1u);
    EXPECT_EQ(Repeat().Counts().replies, 1u) << "one reply per send";
  }
  EXPECT_NE(StatusText().find("| repeat 1 | replies 1 |"), std::string::npos) << StatusText();
}

TEST_F(RepeatOnTheBus, ThePeriodIsKeptPerWindowAndTheBoxStartsUnticked) {
  WriteIni("Form1_1-Repeat", "PeriodMs", "250");
  Start(0);
  EXPECT_EQ(Main().Repeat->Period->value(), RepeatControl::kDefaultPeriodMs) << "0 is no period";
  EXPECT_EQ(Second().Repeat->Period->value(), 250);
  EXPECT_FALSE(Main().Repeat->Box->isChecked());
  Main().Repeat->Period->setValue(40);
  EXPECT_EQ(ReadIni("Form1-Repeat", "PeriodMs"), "40");
  EXPECT_EQ(ReadIni("Form1_1-Repeat", "PeriodMs"), "250");
}

}  // namespace
