// The terminal windows as the program starts them, on rs485bus: start-up,
// layout, sending, receiving into both views, Clear and the end.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <optional>
#include <set>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>

#include "KParam/kcheckbox.h"
#include "capture/capturecontrol.h"
#include "com485/com485.h"
#include "hextext/hextext.h"
#include "platform/forms/controls.h"
#include "platform/forms/panel.h"
#include "platform/forms/scriptedmessages.h"
#include "received/framestamp.h"
#include "support/busfixture.h"
#include "terminal/portreader.h"
#include "terminal/repeatcontrol.h"
#include "terminal/statusline.h"
#include "terminal/terminals.h"
#include "views/bytetext.h"
#include "views/viewmenu.h"

using namespace std::chrono_literals;

namespace {

const QChar kZeroPlaceholder = ByteTextView::kZeroBytePlaceholder;

std::string Got(const TForm1& window) {
  return window.Received().Copy(0, window.Received().Size());
}

// Processes events until the window holds at least size bytes and shows them.
bool WaitForBytes(const TForm1& window, size_t size) {
  return QTest::qWaitFor([&] { return window.Received().Size() >= size && !window.ViewsPending(); },
                         5000);
}

class TerminalTest : public BusFixture {
 protected:
  void TearDown() override {
    terminals_.reset();
    BusFixture::TearDown();
  }
  void Start() {
    terminals_ = std::make_unique<Terminals>();
    Main().show();
  }
  // Stored settings of a previous run: the second link on port 4.
  void StartAsBefore() {
    WriteIni("Com485_1-Params", "Port", "4");
    Start();
  }
  TForm1& Main() { return terminals_->Main(); }
  TForm1& Second() { return terminals_->Second(); }

  // Clears both windows, clicks button of the main window and waits for the
  // echo of `expected` bytes; then node 5 writes the marker "!". Gives what the
  // second window received before the marker. (A send purges the port's
  // queues first, so the main window's next send would not do as the marker.)
  std::string SentBy(TButton* button, size_t expected) {
    Main().ButtonClear->click();
    Second().ButtonClear->click();
    button->click();
    EXPECT_TRUE(WaitForBytes(Main(), expected));
    WriteFromNode5("!");
    const bool marked = QTest::qWaitFor(
        [&] { return Second().Received().Size() > 0 && Got(Second()).back() == '!'; }, 5000);
    EXPECT_TRUE(marked) << "the marker did not arrive";
    std::string got = Got(Second());
    if (!got.empty()) got.pop_back();
    return got;
  }

  ScriptedMessageBoxes boxes_;
  std::unique_ptr<Terminals> terminals_;
};

TEST_F(TerminalTest, FirstStartAsksOnceForPort3ThenBothLinksEndOnTheirPorts) {
  boxes_.Answer(mrAbort);
  Start();
  ASSERT_EQ(boxes_.Texts(), std::vector<std::string>{"Error opening COM3: "});
  EXPECT_EQ(boxes_.Shown()[0].buttons, (TMsgDlgButtons{mbAbort, mbRetry}));
  EXPECT_EQ(Main().Name(), "Form1");
  EXPECT_EQ(Second().Name(), "Form1_1");
  EXPECT_EQ(Main().Link->Name(), "Com485");
  EXPECT_EQ(Second().Link->Name(), "Com485_1");
  EXPECT_EQ(Main().Link->Port(), 3);
  EXPECT_EQ(Second().Link->Port(), 4);
  EXPECT_TRUE(Main().Link->Opened());
  EXPECT_TRUE(Second().Link->Opened());
  EXPECT_TRUE(Second().isVisible());
}

TEST_F(TerminalTest, StoredSettingsStartWithoutADialogAndTheEndStoresThem) {
  WriteIni("Pos", "Form1_1", "20,30,500,400");
  StartAsBefore();
  EXPECT_TRUE(boxes_.Shown().empty());
  EXPECT_TRUE(Main().Link->Opened());
  EXPECT_TRUE(Second().Link->Opened());
  EXPECT_EQ(Second().Left(), 20);
  EXPECT_EQ(Second().Height(), 400);
  Main().SetLeft(40);
  terminals_.reset();
  EXPECT_EQ(ReadIni("Pos", "Form1"), "40,161,469,379");
  EXPECT_EQ(ReadIni("Pos", "Form1_1"), "20,30,500,400");
  EXPECT_EQ(ReadIni("Com485-Params", "Port"), "3");
  EXPECT_EQ(ReadIni("Com485_1-Params", "Port"), "4");
}

TEST_F(TerminalTest, ClosingTheSecondWindowHidesItClosingTheMainOneEndsTheLoop) {
  StartAsBefore();
  QPointer<TForm1> second = &Second();
  second->close();
  EXPECT_TRUE(second && second->isHidden());
  EXPECT_TRUE(second->Reader->Watching());
  EXPECT_TRUE(second->Link->Opened());

  // With the second window shown, only the main window's own close can end the loop.
  second->show();
  QuitWhenClosed(Main());
  QTimer::singleShot(0, &Main(), [&] {
    EXPECT_TRUE(second->isVisible());
    Main().close();
  });
  QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(Main().isHidden());
}

TEST_F(TerminalTest, OptionsShowsTheLinksDialogModelessAgainAfterItsClose) {
  StartAsBefore();
  for (int i = 0; i < 2; ++i) {
    Second().ButtonOptions->click();
    EXPECT_TRUE(Second().Link->isVisible());
    EXPECT_FALSE(Second().Link->isModal());
    EXPECT_FALSE(Main().Link->isVisible());
    Second().Link->close();
    EXPECT_TRUE(Second().Link->isHidden());
  }
}

TEST_F(TerminalTest, LayoutAsTheResourceSetsIt) {
  StartAsBefore();
  TForm1& w = Main();
  QTest::qWait(0);
  EXPECT_EQ(w.Caption(), "Varvik");
  EXPECT_EQ(std::vector<int>({w.Left(), w.Top(), w.Width(), w.Height()}),
            std::vector<int>({315, 161, 469, 379}));
  const struct {
    QWidget* control;
    QRect bounds;
    const char* caption;
  } controls[] = {
      {w.Panel2, {0, 0, w.width(), 97}, nullptr},
      {w.EditSend, {8, 8, 297, 21}, nullptr},
      {w.ButtonSend, {312, 8, 81, 33}, "&Send"},
      {w.ButtonOptions, {400, 8, 57, 33}, "&Options"},
      {w.EditHex, {8, 40, 297, 49}, nullptr},
      {w.ButtonSendHex, {312, 56, 81, 33}, "Send&Hex"},
      {w.ButtonClear, {400, 56, 57, 33}, "&Clear"},
      {w.Panel1, {0, 97, w.width(), w.height() - 97 - w.StatusRow->height()}, nullptr},
      {w.StatusRow,
       {0, w.height() - w.StatusRow->height(), w.width(), w.StatusRow->height()},
       nullptr},
  };
  for (const auto& c : controls) {
    EXPECT_EQ(c.control->geometry(), c.bounds) << c.control->objectName().toStdString();
    if (auto* button = qobject_cast<QPushButton*>(c.control)) {
      EXPECT_EQ(button->text(), c.caption);
    }
  }
  // The bottom row: the status line from its start, the repeat control at its end.
  const QRect repeat = w.Repeat->geometry(), status = w.Status->geometry();
  EXPECT_GT(repeat.width(), 0);
  EXPECT_LT(status.right(), repeat.left());
  EXPECT_GE(status.width(), w.StatusRow->width() / 2);
  EXPECT_LE(repeat.right(), w.StatusRow->width() - 1);
  EXPECT_TRUE(w.Repeat->Box->isVisible());
  EXPECT_EQ(w.Repeat->Box->text(), "&Repeat");
  EXPECT_EQ(w.EditSend->text(), "Kissa");
  EXPECT_EQ(w.EditHex->text(), "0d 0a");
  EXPECT_TRUE(w.ButtonSend->isDefault());
  EXPECT_EQ(w.Panel2->BevelInner(), bvLowered);
  EXPECT_EQ(w.Panel2->BevelWidth(), 2);
  EXPECT_EQ(w.Panel1->Caption(), "Panel1");

  // The hex view over the splitter over the text view, filling Panel1.
  EXPECT_EQ(w.Splitter1->geometry(), w.Panel1->ClientRect());
  EXPECT_EQ(w.Splitter1->orientation(), Qt::Vertical);
  EXPECT_EQ(w.Splitter1->widget(0), w.LabelHex);
  EXPECT_EQ(w.Splitter1->widget(1), w.Read);
  EXPECT_EQ(w.LabelHex->geometry(), QRect(0, 0, w.Splitter1->width(), 151));
  EXPECT_EQ(w.Splitter1->handle(1)->geometry(), QRect(0, 151, w.Splitter1->width(), 8));
  EXPECT_EQ(w.Splitter1->handle(1)->cursor().shape(), Qt::SplitVCursor);
  EXPECT_EQ(w.Read->geometry().top(), 159);
  EXPECT_EQ(w.Read->geometry().bottom(), w.Splitter1->height() - 1);
  EXPECT_EQ(w.Read->viewport()->palette().color(w.Read->viewport()->backgroundRole()),
            QColor(128, 255, 255));

  // Tab order in Panel2.
  std::vector<QWidget*> order{w.EditSend};
  for (QWidget* next = w.EditSend->nextInFocusChain(); next != w.EditSend;
       next = next->nextInFocusChain())
    if (next->parentWidget() == w.Panel2 && next->focusPolicy() & Qt::TabFocus)
      order.push_back(next);
  EXPECT_EQ(order, (std::vector<QWidget*>{w.EditSend, w.ButtonSend, w.ButtonClear, w.ButtonOptions,
                                          w.EditHex, w.ButtonSendHex}));
}

TEST_F(TerminalTest, SendShowsInTheOtherWindowAndAsEchoInItsOwn) {
  StartAsBefore();
  Main().ButtonSend->click();
  for (TForm1* w : {&Second(), &Main()}) {
    ASSERT_TRUE(WaitForBytes(*w, 5)) << w->Name();
    EXPECT_EQ(w->Read->VisibleLines(), QStringList{"Kissa"}) << w->Name();
    EXPECT_EQ(w->LabelHex->VisibleLines(), QStringList{"4B 69 73 73 61 "}) << w->Name();
  }
  // Enter presses Send, the default button.
  QTest::keyClick(Main().EditSend, Qt::Key_Return);
  ASSERT_TRUE(WaitForBytes(Second(), 10));
  EXPECT_EQ(Got(Second()), "KissaKissa");
  EXPECT_EQ(Main().EditSend->text(), "Kissa");
}

TEST_F(TerminalTest, WithWaitSendCharsTheEchoIsConsumed) {
  StartAsBefore();
  Main().Link->CBWaitSame->setChecked(true);
  Main().ButtonSend->click();
  WriteFromNode5("!");
  ASSERT_TRUE(WaitForBytes(Second(), 6));
  EXPECT_EQ(Got(Second()), "Kissa!");
  ASSERT_TRUE(WaitForBytes(Main(), 1));
  EXPECT_EQ(Got(Main()), "!");
}

TEST_F(TerminalTest, SendTextSendsItsFirst255Bytes) {
  StartAsBefore();
  std::string long300;
  for (int i = 0; i < 300; ++i)
    long300 += char('a' + i % 26);
  const struct {
    std::string text, sent;
  } cases[] = {{"", ""}, {"Kissa", "Kissa"}, {long300, long300.substr(0, 255)}};
  for (const auto& c : cases) {
    Main().EditSend->setText(QString::fromLatin1(c.text));
    EXPECT_EQ(SentBy(Main().ButtonSend, c.sent.size()), c.sent) << c.text;
  }
}

TEST_F(TerminalTest, SendHexSendsTheBytesOfItsPairs) {
  StartAsBefore();
  std::string pairs300, bytes255;
  for (int i = 0; i < 300; ++i)
    pairs300 += "41 ";
  const struct {
    const char* text;
    std::string sent;
  } cases[] = {
      {"0d 0a", "\r\n"},
      {"0d0a", "\r\n"},
      {"$0d,$0a", "\r\n"},
      {"0D|0A", "\r\n"},
      {"0d;0a/ff", "\r\n\xFF"},
      {"abc", "\xAB"},
      {"0d 0a 1", "\r\n"},
      {"1", ""},
      {pairs300.c_str(), std::string(255, 'A')},
  };
  for (const auto& c : cases) {
    Main().EditHex->setText(c.text);
    EXPECT_EQ(SentBy(Main().ButtonSendHex, c.sent.size()), c.sent) << c.text;
  }
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(TerminalTest, ABadHexPairIsReportedAndNothingIsSent) {
  StartAsBefore();
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"0d 5 0a", "'$5 ' is not a valid integer value"},
      {"0x0d", "'$0x' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    boxes_.Clear();
    Main().EditHex->setText(c.text);
    EXPECT_EQ(SentBy(Main().ButtonSendHex, 0), "") << c.text;
    ASSERT_EQ(boxes_.Texts(), std::vector<std::string>{c.error}) << c.text;
    EXPECT_EQ(boxes_.Shown()[0].type, mtError);
  }
}

TEST_F(TerminalTest, ReceivedBytesShowInBothViewsOfBothWindows) {
  StartAsBefore();
  const struct {
    std::string bytes;
    QStringList text, hex;
  } cases[] = {
      {"0\r\n", {"0", ""}, {"30 0D 0A "}},
      {std::string("ab\0cd", 5), {QString("ab") + kZeroPlaceholder + "cd"}, {"61 62 00 63 64 "}},
  };
  for (const auto& c : cases) {
    Main().ButtonClear->click();
    Second().ButtonClear->click();
    WriteFromNode5(c.bytes);
    for (TForm1* w : {&Main(), &Second()}) {
      ASSERT_TRUE(WaitForBytes(*w, c.bytes.size()));
      EXPECT_EQ(Got(*w), c.bytes);
      EXPECT_EQ(w->Read->VisibleLines(), c.text) << w->Name();
      EXPECT_EQ(w->LabelHex->VisibleLines(), c.hex) << w->Name();
    }
  }

  // Clear empties both views; later data starts them anew.
  Second().ButtonClear->click();
  EXPECT_TRUE(Second().Read->VisibleLines().isEmpty());
  EXPECT_TRUE(Second().LabelHex->VisibleLines().isEmpty());
  WriteFromNode5("x");
  ASSERT_TRUE(WaitForBytes(Second(), 1));
  EXPECT_EQ(Second().Read->VisibleLines(), QStringList{"x"});
  EXPECT_EQ(Second().LabelHex->VisibleLines(), QStringList{"78 "});
}

// No timer of the window runs once what arrived is shown: an idle window
// wakes for nothing.
bool NoTimerRuns(const TForm1& window) {
  for (const QTimer* timer : window.findChildren<QTimer*>())
    if (timer->isActive()) return false;
  return true;
}

// Waits without handling events, so that no notifier reads meanwhile.
bool WaitForQueued(TCom485& link, int count) {
  for (int i = 0; i < 500 && link.InCount() < count; ++i)
    QThread::msleep(10);
  return link.InCount() == count;
}

TEST_F(TerminalTest, BytesAreReadOnArrivalAndShownWithoutAPeriodicTimer) {
  StartAsBefore();
  TForm1& w = Second();
  ASSERT_TRUE(QTest::qWaitFor([&] { return NoTimerRuns(w); }, 5000));
  EXPECT_TRUE(w.Reader->Watching());
  WriteFromNode5("tick");
  ASSERT_TRUE(WaitForBytes(w, 4));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Read->VisibleLines() == QStringList{"tick"}; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return NoTimerRuns(w); }, 5000));
}

TEST_F(TerminalTest, OneWakeMovesEverythingThatWaitsInReadsOfAtMost255Bytes) {
  StartAsBefore();
  TForm1& w = Second();
  std::vector<size_t> reads;
  auto show = w.Reader->OnBytes;
  w.Reader->OnBytes = [&](std::string_view bytes, const Arrival& arrival) {
    reads.push_back(bytes.size());
    show(bytes, arrival);
  };
  std::string bytes;
  for (int i = 0; i < 3000; ++i)
    bytes += char(i * 7);
  WriteFromNode5(bytes);
  ASSERT_TRUE(WaitForQueued(*w.Link, 3000));
  EXPECT_EQ(w.Reader->ReadWaiting(), 3000u);
  EXPECT_EQ(w.Link->InCount(), 0);
  EXPECT_EQ(Got(w), bytes);
  EXPECT_EQ(reads.size(), 12u);
  EXPECT_EQ(*std::max_element(reads.begin(), reads.end()), 255u);
  // The views take it when due, not at each read.
  EXPECT_TRUE(w.ViewsPending());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.ViewsPending(); }, 5000));
}

TEST_F(TerminalTest, ASendTurnsTheNotifierOffSoThatTheEchoCheckReadsTheEcho) {
  StartAsBefore();
  TForm1& w = Main();
  w.Link->CBWaitSame->setChecked(true);
  std::optional<bool> watchedDuringSend;
  QObject::connect(w.Link, &TCom485::SendStarted, &w,
                   [&] { watchedDuringSend = w.Reader->Watching(); });
  w.ButtonSend->click();
  EXPECT_EQ(watchedDuringSend, false);
  EXPECT_TRUE(w.Reader->Watching());
  EXPECT_EQ(w.Link->Traffic().echoErrors, 0u);
  WriteFromNode5("!");
  ASSERT_TRUE(WaitForBytes(w, 1));
  EXPECT_EQ(Got(w), "!");
}

TEST_F(TerminalTest, AClosedPortIsNotWatchedAndAHungUpOneNotWithoutEnd) {
  StartAsBefore();
  TForm1& w = Second();
  w.Link->ClosePort();
  EXPECT_FALSE(w.Reader->Watching());
  EXPECT_TRUE(QTest::qWaitFor([&] { return NoTimerRuns(w); }, 5000));
  w.Link->OpenPort();
  EXPECT_TRUE(w.Reader->Watching());
  // The bus ends: the port shows input but gives none.
  bus_.Stop();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.Reader->Watching(); }, 5000));
}

TEST_F(TerminalTest, TheStatusLineTellsPortStateTrafficAndResponse) {
  WriteIni("Ports", "7", Dir() + "/nodev");
  StartAsBefore();
  TForm1& w = Main();
  const std::string device = bus_.Link(3);
  auto shown = [&] {
    w.Status->Refresh();
    return w.Status->FullText().toStdString();
  };
  EXPECT_EQ(shown(),
            "Port 3 " + device + " | 9600 baud | open | RX 0 TX 0 | echo err 0 | resp \u2013");
  w.ButtonSend->click();
  ASSERT_TRUE(WaitForBytes(w, 5));
  EXPECT_EQ(shown(),
            "Port 3 " + device + " | 9600 baud | open | RX 5 TX 5 | echo err 0 | resp \u2013");
  WriteFromNode5("!");
  ASSERT_TRUE(WaitForBytes(w, 6));
  EXPECT_NE(shown().find("| RX 6 TX 5 | echo err 0 | resp "), std::string::npos);
  EXPECT_EQ(shown().find("resp \u2013"), std::string::npos) << shown();

  // The echo check counts a wrong echo: the bus puts a stray byte ahead of it.
  w.Link->CBWaitSame->setChecked(true);
  w.EditSend->setText("A");
  bus_.Stop();
  ASSERT_TRUE(bus_.Start(RS485BUS_PATH, {"--dir", Dir(), "--nodes", "3,4,5", "--stray", "88"}));
  w.Link->OpenPort();
  w.ButtonSend->click();
  EXPECT_NE(shown().find("| RX 1 TX 1 | echo err 1 |"), std::string::npos) << shown();

  boxes_.Answer(mrAbort);
  w.Link->SetPort(7);
  EXPECT_EQ(shown(), "Port 7 " + Dir() + "/nodev" +
                         " | 9600 baud | cannot open: No such file or directory | RX 0 TX 0 | "
                         "echo err 0 | resp \u2013");
  w.Link->ClosePort();
  EXPECT_NE(shown().find("| 9600 baud | cannot open"), std::string::npos) << "last open's result";
}

TEST_F(TerminalTest, CaptureWritesEveryByteTheBusDeliveredAndALogLinePerFrameAsTheViewsFrame) {
  StartAsBefore();
  TForm1& w = Second();
  QTemporaryDir folder;
  w.ButtonClear->click();  // the views' frames from the capture's start
  w.Capture->LogAction()->setChecked(true);
  ASSERT_TRUE(w.Capture->Start(folder.path().toStdString()));
  EXPECT_TRUE(w.Capture->CaptureAction()->isChecked());
  w.Status->Refresh();
  EXPECT_TRUE(w.Status->FullText().contains("| capture port4-"))
      << w.Status->FullText().toStdString();
  // Bursts with pauses between them, and one longer than a log line.
  std::string bytes;
  for (int i = 0; i < 100000; ++i)
    bytes += char(i * 13 + i / 256);
  for (size_t at = 0, size = 1; at < bytes.size(); at += size, size = size * 3 + 1) {
    WriteFromNode5(bytes.substr(at, size));
    ASSERT_TRUE(WaitForBytes(w, std::min(bytes.size(), at + size)));
  }
  w.Capture->Stop();
  const std::string bin = w.Capture->Writer().BinPath();
  EXPECT_EQ(QFileInfo(QString::fromStdString(bin)).fileName().left(6), "port4-");
  QFile binFile(QString::fromStdString(bin));
  ASSERT_TRUE(binFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(QCryptographicHash::hash(binFile.readAll(), QCryptographicHash::Sha256),
            QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256));

  // Each frame of the views is a log line (and continuation lines when
  // long) with the same gap; the time is the read's own, which the views
  // keep to within a millisecond.
  QFile logFile(QString::fromStdString(w.Capture->Writer().LogPath()));
  ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = logFile.readAll().split('\n');
  const FrameIndex& frames = w.Received().Frames();
  ASSERT_GT(frames.Count(), 1u);
  size_t line = 0;
  for (size_t i = 0; i < frames.Count(); ++i) {
    const Frame frame = frames.At(i);
    for (size_t done = 0; done < frame.size; done += CaptureWriter::kLogLineBytes, ++line) {
      ASSERT_LT(line, size_t(lines.size()));
      const std::string got = lines[line].toStdString() + "\n";
      const std::string want = CaptureLogLine(
          frame,
          w.Received().Copy(frame.offset + done,
                            std::min(frame.size - done, CaptureWriter::kLogLineBytes)),
          done > 0);
      EXPECT_TRUE(got.substr(12) == want.substr(12))
          << "frame " << i << ": " << got.substr(0, 80) << " against " << want.substr(0, 80);
      std::set<std::string> times;
      for (const auto ms : {-1ms, 0ms, 1ms}) {
        Frame near = frame;
        near.wall += ms;
        times.insert(FrameTimeText(near));
      }
      EXPECT_TRUE(times.contains(got.substr(0, 12))) << got.substr(0, 12) << " frame " << i;
    }
  }
  EXPECT_EQ(line + 1, size_t(lines.size())) << "and an empty last one";
  w.Status->Refresh();
  EXPECT_FALSE(w.Status->FullText().contains("capture")) << w.Status->FullText().toStdString();
}

TEST_F(TerminalTest, TextLatin1CannotHoldIsRefusedNamingItAndUtf8SendsIt) {
  StartAsBefore();
  const QString text = QString::fromUtf8("Gr\u00FC\u00DFe \u20AC1 \u03A9");
  Main().EditSend->setText(text);
  EXPECT_EQ(SentBy(Main().ButtonSend, 0), "");
  ASSERT_EQ(boxes_.Texts().size(), 1u);
  EXPECT_NE(boxes_.Texts()[0].find("\"\u20AC\" (U+20AC)"), std::string::npos) << boxes_.Texts()[0];

  Main().ViewOptions->Utf8Action->trigger();
  const std::string utf8 = text.toStdString();
  EXPECT_EQ(SentBy(Main().ButtonSend, utf8.size()), utf8);
  Main().ViewOptions->Latin1Action->trigger();
  Main().EditSend->setText(QString::fromUtf8("Gr\u00FC\u00DFe"));
  EXPECT_EQ(SentBy(Main().ButtonSend, 5),
            "Gr\xFC\xDF"
            "e");
}

TEST_F(TerminalTest, AQuietGapStartsAFrameAndUtf8SplitAcrossReadsIsOneCharacter) {
  WriteIni("Form1-View", "Frames", "1");
  WriteIni("Form1-View", "FrameGapMs", "2000");
  WriteIni("Form1-View", "Encoding", "UTF-8");
  StartAsBefore();
  using Clock = std::chrono::steady_clock;
  // The first byte of a character, read by itself, then the rest at once.
  WriteFromNode5("ab\xC3");
  ASSERT_TRUE(WaitForBytes(Main(), 3));
  WriteFromNode5("\xA4");
  ASSERT_TRUE(WaitForBytes(Main(), 4));
  EXPECT_EQ(Main().Read->VisibleLines(), QStringList{QString::fromUtf8("ab\u00E4")});
  // Quiet for longer than the gap: the next bytes are a frame of their own.
  const Clock::time_point quietFrom = Clock::now();
  QTest::qWait(2500);
  const Clock::time_point sent = Clock::now();
  WriteFromNode5("cd");
  ASSERT_TRUE(WaitForBytes(Main(), 6));
  const Clock::time_point seen = Clock::now();
  EXPECT_EQ(Main().Read->VisibleLines(), (QStringList{QString::fromUtf8("ab\u00E4"), "cd"}));
  EXPECT_EQ(Main().LabelHex->VisibleLines(), (QStringList{"61 62 C3 A4 ", "63 64 "}));

  const FrameIndex& frames = Main().Received().Frames();
  ASSERT_EQ(frames.Count(), 2u);
  const Frame second = frames.At(1);
  // Its arrival was taken between the write and the test seeing the bytes.
  EXPECT_GE(second.monotonic, std::chrono::time_point_cast<std::chrono::microseconds>(sent));
  EXPECT_LE(second.monotonic, seen);
  ASSERT_TRUE(second.gap.has_value());
  EXPECT_GE(*second.gap, std::chrono::milliseconds(2000));
  EXPECT_LE(*second.gap, seen - quietFrom + std::chrono::milliseconds(2000));
}

TEST_F(TerminalTest, EveryByteFromTheBusReachesBothViewsAsTheirCopiesShow) {
  StartAsBefore();
  std::string bytes(64 * 1024, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = char(i * 7 + i / 251);
  WriteFromNode5(bytes);
  std::string text;
  AppendAsUtf8(text, bytes, TextEncoding::Latin1);
  for (TForm1* w : {&Main(), &Second()}) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->Received().Size() >= bytes.size(); }, 30000));
    w->LabelHex->SelectAll();
    w->LabelHex->Copy();  // the text is made on another thread
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->LabelHex->IsCopying(); }, 30000));
    EXPECT_TRUE(QApplication::clipboard()->text().toStdString() == HexDump(bytes)) << w->Name();
    w->Read->SelectAllAction()->trigger();
    w->Read->CopyAction()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Read->IsCopying(); }, 30000));
    EXPECT_TRUE(QApplication::clipboard()->text().toStdString() == text) << w->Name();
  }
}

// Past HistoryMB the views let go of the oldest bytes and the status line
// says how many; the capture still holds every byte.
TEST_F(TerminalTest, PastTheHistoryLimitTheViewsDropTheOldestAndTheCaptureKeepsAll) {
  WriteIni("Form1_1-View", "HistoryMB", "1");
  StartAsBefore();
  TForm1& w = Second();
  QTemporaryDir folder;
  ASSERT_TRUE(w.Capture->Start(folder.path().toStdString()));
  std::string bytes;
  for (int i = 0; bytes.size() < 4 * ReceivedBytes::kChunkBytes; ++i)
    bytes += std::to_string(i) + (i % 7 ? " " : "\r\n");
  for (size_t at = 0; at < bytes.size(); at += 65536) {
    WriteFromNode5(bytes.substr(at, 65536));
    ASSERT_TRUE(WaitForBytes(w, std::min(bytes.size(), at + 65536)));
  }
  const ReceivedBytes& held = w.Received();
  EXPECT_GT(held.Begin(), 0u);
  EXPECT_LT(held.Size() - held.Begin(), 2 * ReceivedBytes::kChunkBytes);
  EXPECT_EQ(held.Copy(held.Begin(), bytes.size()), bytes.substr(held.Begin()));
  w.Read->SelectAll();
  EXPECT_EQ(w.Read->SelectionText().toStdString(), bytes.substr(held.Begin()));
  w.Status->Refresh();
  EXPECT_TRUE(w.Status->FullText().contains(QString("| dropped oldest %1 |").arg(held.Begin())))
      << w.Status->FullText().toStdString();

  w.Capture->Stop();
  QFile bin(QString::fromStdString(w.Capture->Writer().BinPath()));
  ASSERT_TRUE(bin.open(QIODevice::ReadOnly));
  EXPECT_TRUE(bin.readAll().toStdString() == bytes) << "the capture holds every byte";
}

}  // namespace
