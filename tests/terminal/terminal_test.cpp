// The terminal windows as the program starts them, on rs485bus: start-up,
// layout, sending, receiving into both views, Clear and the end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QEventLoop>
#include <QPointer>
#include <QSpinBox>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMenu>

#include "KParam/kcheckbox.h"
#include "com485/com485.h"
#include "hextext/hextext.h"
#include "modbus/crc.h"
#include "platform/forms/controls.h"
#include "platform/forms/panel.h"
#include "platform/forms/scriptedmessages.h"
#include "received/framestamp.h"
#include "support/busfixture.h"
#include "terminal/capturecontrol.h"
#include "terminal/decodecontrol.h"
#include "terminal/portreader.h"
#include "terminal/repeatcontrol.h"
#include "terminal/repeatsend.h"
#include "terminal/statusline.h"
#include "terminal/terminals.h"
#include "views/bytetext.h"
#include "views/framedecodeview.h"
#include "views/viewmenu.h"

using namespace std::chrono_literals;

namespace {

const QChar kZeroPlaceholder = ByteTextView::kZeroBytePlaceholder;

std::string Got(const TForm1& window) {
  return window.Received().Copy(0, window.Received().Size());
}

// The bytes of a file named by the file system's bytes.
std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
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
  // Starts the bus anew with options, and opens node 5 and both links on it.
  void RestartBus(const std::vector<std::string>& options) {
    node5_.reset();
    bus_.Stop();
    std::vector<std::string> args{"--dir", Dir(), "--nodes", "3,4,5"};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_TRUE(bus_.Start(RS485BUS_PATH, args));
    node5_ = std::make_unique<PosixSerialPort>();
    ASSERT_TRUE(node5_->Open(bus_.Link(5)));
    ASSERT_TRUE(node5_->SetLineSettings({9600}));
    ASSERT_TRUE(node5_->SetTimeouts({100, 20, 500, 20, 500}));
    for (TForm1* w : {&Main(), &Second()})
      ASSERT_TRUE(w->Link->OpenPort());
  }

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
  EXPECT_TRUE(second->Link->Receiving());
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

// The menus of the views and of their submenus: every entry has an access
// key, and no two entries of one menu share theirs.
TEST_F(TerminalTest, EachMenuGivesEachEntryAnAccessKeyOfItsOwn) {
  StartAsBefore();
  std::function<void(const QList<QAction*>&)> check = [&](const QList<QAction*>& entries) {
    std::map<int, QString> keys;
    for (QAction* entry : entries) {
      if (entry->isSeparator()) continue;
      if (QMenu* submenu = entry->menu()) check(submenu->actions());
      const QKeySequence key = QKeySequence::mnemonic(entry->text());
      if (key.isEmpty()) {
        ADD_FAILURE() << entry->text().toStdString() << " has no access key";
        continue;
      }
      const auto [other, unique] = keys.emplace(key[0].toCombined(), entry->text());
      EXPECT_TRUE(unique) << entry->text().toStdString() << " and " << other->second.toStdString();
    }
  };
  TForm1& w = Main();
  for (QWidget* view : std::initializer_list<QWidget*>{w.Read, w.LabelHex, w.Decode->View}) {
    SCOPED_TRACE(view->objectName().toStdString());
    check(view->actions());
  }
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

// The echo check reads the echo: the views do not show it, the capture has
// it as the link's own; the other window and the capture are the wire.
TEST_F(TerminalTest, WithWaitSendCharsTheViewsLeaveOutTheEchoAndTheCaptureMarksIt) {
  StartAsBefore();
  QTemporaryDir folder;
  Main().Capture->LogAction()->setChecked(true);
  ASSERT_TRUE(Main().Capture->Start(folder.path().toStdString()));
  Main().Link->CBWaitSame->setChecked(true);
  Main().ButtonSend->click();
  WriteFromNode5("!");
  ASSERT_TRUE(WaitForBytes(Second(), 6));
  EXPECT_EQ(Got(Second()), "Kissa!");
  ASSERT_TRUE(WaitForBytes(Main(), 1));
  EXPECT_EQ(Got(Main()), "!");
  EXPECT_EQ(Main().Link->Traffic().echoErrors, 0u);
  EXPECT_EQ(Main().Link->Traffic().bytesReceived, 6u);
  Main().Capture->Stop();
  QFile bin(QString::fromStdString(Main().Capture->Writer().BinPath()));
  ASSERT_TRUE(bin.open(QIODevice::ReadOnly));
  EXPECT_EQ(bin.readAll().toStdString(), "Kissa!");
  QFile log(QString::fromStdString(Main().Capture->Writer().LogPath()));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = log.readAll().split('\n');
  ASSERT_EQ(lines.size(), 3) << "two frames and the empty end";
  EXPECT_TRUE(lines[0].endsWith("echo 4B 69 73 73 61  Kissa")) << lines[0].toStdString();
  // The views' first frame: no gap before it, as the views show it.
  EXPECT_TRUE(lines[1].endsWith(std::string(15, ' ') + "21  !")) << lines[1].toStdString();

  // Show Own Echo: the echo the check read is shown, marked as such.
  Main().ViewOptions->EchoAction->trigger();
  EXPECT_EQ(ReadIni("Form1-View", "Echo"), "1");
  Main().ButtonClear->click();
  Main().ButtonSend->click();
  WriteFromNode5("!");
  ASSERT_TRUE(WaitForBytes(Main(), 6));
  EXPECT_EQ(Got(Main()), "Kissa!");
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(Main().Received().OwnEcho(i), i < 5) << i;
}

// A device streams while a window repeats a send every 20 ms and checks its
// echo: both windows capture the same bytes, every one the device wrote, in
// order, and every byte of the sends, the echo of its own included.
TEST_F(TerminalTest, WhileAWindowRepeatsASendBothCaptureEveryByteOnTheBusAlike) {
  StartAsBefore();
  QTemporaryDir folder;
  for (TForm1* w : {&Main(), &Second()})
    ASSERT_TRUE(w->Capture->Start(folder.path().toStdString()));
  Main().Link->CBWaitSame->setChecked(true);
  Main().Repeat->Period->setValue(20);
  Main().Repeat->Box->setChecked(true);
  Main().ButtonSend->click();  // "Kissa" every 20 ms

  // Node 5's bytes are none of the sent ones.
  std::string streamed;
  for (int i = 0; i < 62 * 1000; ++i)
    streamed += char(0x80 + i % 0x80);
  std::atomic<bool> streaming{true};
  std::thread device([&] {
    for (size_t at = 0; at < streamed.size(); at += 62) {
      WriteFromNode5(streamed.substr(at, 62));
      std::this_thread::sleep_for(10ms);
    }
    streaming = false;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return !streaming; }, 60000));
  device.join();
  Main().Repeat->Box->setChecked(false);
  const std::uint64_t sent = Main().Link->Traffic().bytesSent;
  ASSERT_GT(sent, 5u * 100);
  const std::uint64_t all = streamed.size() + sent;
  for (TForm1* w : {&Main(), &Second()}) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->Link->Traffic().bytesReceived >= all; }, 10000))
        << w->Name() << " received " << w->Link->Traffic().bytesReceived << " of " << all;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->ViewsPending(); }, 5000));
  }
  QTest::qWait(100);
  for (TForm1* w : {&Main(), &Second()})
    w->Capture->Stop();
  const std::string main = FileBytes(Main().Capture->Writer().BinPath());
  const std::string second = FileBytes(Second().Capture->Writer().BinPath());
  EXPECT_EQ(main.size(), all);
  EXPECT_TRUE(main == second) << "the captures differ";
  std::string fromNode5, fromMain;
  for (const char byte : main)
    (byte & 0x80 ? fromNode5 : fromMain) += byte;
  EXPECT_TRUE(fromNode5 == streamed) << fromNode5.size() << " of " << streamed.size();
  std::string kissas;
  for (std::uint64_t i = 0; i < sent / 5; ++i)
    kissas += "Kissa";
  EXPECT_TRUE(fromMain == kissas) << fromMain.size() << " of " << sent;
}

// The window's thread stalls for a second amid a steady stream: the link's
// thread goes on reading and stamping, so the views see one frame.
TEST_F(TerminalTest, AStalledWindowSplitsNoFrameOfAContinuousStream) {
  WriteIni("Form1-View", "Frames", "1");
  StartAsBefore();
  // 1200 baud on the bus and the link: 8.3 ms a byte, frame gap 32 ms.
  Main().Link->SetBaud(1200);
  RestartBus({"--baud", "1200"});
  const std::string bytes(500, 'x');  // 4.2 s on the wire
  WriteFromNode5(bytes);
  QThread::msleep(300);
  QTest::qWait(50);
  // A stall, as of a long copy or a modal dialog, longer than 255 bytes take.
  QThread::msleep(3000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Main().Received().Size() >= bytes.size(); }, 10000));
  const FrameIndex& frames = Main().Received().Frames();
  EXPECT_EQ(frames.Count(), 1u);
  for (size_t i = 1; i < frames.Count(); ++i)
    ADD_FAILURE() << "frame at byte " << frames.At(i).offset << " after "
                  << frames.At(i).gap->count() << " us";
}

// The framing of each read follows the rate the port had when the read was
// made, also when the window takes it after the port reopened at another.
TEST_F(TerminalTest, FramesFollowTheRateEachReadCameAt) {
  WriteIni("Form1-View", "Frames", "1");
  StartAsBefore();
  const struct {
    int before, after;
    size_t frames;
  } cases[] = {
      {110, 115200, 2},  // 50 ms are a gap at 115200 baud (1.75 ms), none at 110 (350 ms)
      {115200, 110, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " then " + std::to_string(c.after));
    Main().Link->SetBaud(c.before);
    Main().ButtonClear->click();
    // Counted since the port opened: the link may still be open from the case before.
    const std::uint64_t before = Main().Link->Traffic().bytesReceived;
    WriteFromNode5("a");
    for (int i = 0; i < 500 && Main().Link->Traffic().bytesReceived == before; ++i)
      QThread::msleep(10);
    ASSERT_EQ(Main().Link->Traffic().bytesReceived, before + 1);
    Main().Link->SetBaud(c.after);
    QThread::msleep(50);
    WriteFromNode5("b");
    ASSERT_TRUE(WaitForBytes(Main(), 2));
    EXPECT_EQ(Got(Main()), "ab");
    EXPECT_EQ(Main().Received().Frames().Count(), c.frames);
  }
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

TEST_F(TerminalTest, BytesAreReadOnArrivalAndShownWithoutAPeriodicTimer) {
  StartAsBefore();
  TForm1& w = Second();
  ASSERT_TRUE(QTest::qWaitFor([&] { return NoTimerRuns(w); }, 5000));
  EXPECT_TRUE(w.Link->Receiving());
  WriteFromNode5("tick");
  ASSERT_TRUE(WaitForBytes(w, 4));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Read->VisibleLines() == QStringList{"tick"}; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return NoTimerRuns(w); }, 5000));
}

// The link's thread reads while the window's thread does nothing at all;
// the window takes everything at its next repaint.
TEST_F(TerminalTest, TheLinkReadsWhileTheWindowIsBusyAndTheWindowTakesItAllAtOnce) {
  StartAsBefore();
  TForm1& w = Second();
  std::string bytes;
  for (int i = 0; i < 100000; ++i)
    bytes += char(i * 7);
  WriteFromNode5(bytes);
  // No events are handled here: the window cannot read.
  for (int i = 0; i < 1000 && w.Link->Traffic().bytesReceived < bytes.size(); ++i)
    QThread::msleep(10);
  EXPECT_EQ(w.Link->Traffic().bytesReceived, bytes.size());
  EXPECT_EQ(w.Received().Size(), 0u);
  ASSERT_TRUE(WaitForBytes(w, bytes.size()));
  EXPECT_TRUE(Got(w) == bytes);
}

TEST_F(TerminalTest, AClosedPortHasNoReceiveThreadAndOneThatHangsUpClosesTheLink) {
  StartAsBefore();
  TForm1& w = Second();
  w.Link->ClosePort();
  EXPECT_FALSE(w.Link->Receiving());
  EXPECT_TRUE(QTest::qWaitFor([&] { return NoTimerRuns(w); }, 5000));
  w.Link->OpenPort();
  EXPECT_TRUE(w.Link->Receiving());
  // The bus ends: its ptys hang up.
  bus_.Stop();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.Link->Opened() && w.Link->Disconnected(); }, 5000));
  EXPECT_FALSE(w.Link->Receiving());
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
            "Port 3 | open | RX 0 TX 0 | echo err 0 | resp \u2013 | 9600 baud | " + device);
  w.ButtonSend->click();
  ASSERT_TRUE(WaitForBytes(w, 5));
  EXPECT_EQ(shown(),
            "Port 3 | open | RX 5 TX 5 | echo err 0 | resp \u2013 | 9600 baud | " + device);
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
  // The check read the stray byte as the echo; the echo came after it. Both are counted.
  ASSERT_TRUE(WaitForBytes(w, 7));
  EXPECT_NE(shown().find("| RX 2 TX 1 | echo err 1 |"), std::string::npos) << shown();

  boxes_.Answer(mrAbort);
  w.Link->SetPort(7);
  EXPECT_EQ(shown().rfind("Port 7 | cannot open: No such file or directory | RX 0 TX 0 | "
                          "echo err 0 | resp ",
                          0),
            0u)
      << shown();
  EXPECT_TRUE(shown().ends_with(" | 9600 baud | " + Dir() + "/nodev")) << shown();
  w.Link->ClosePort();
  EXPECT_EQ(shown().rfind("Port 7 | cannot open", 0), 0u) << "last open's result";
}

TEST_F(TerminalTest, CaptureWritesEveryByteTheBusDeliveredAndALogLinePerFrameAsTheViewsFrame) {
  StartAsBefore();
  TForm1& w = Second();
  QTemporaryDir folder;
  w.ButtonClear->click();  // the views' frames from the capture's start
  w.Capture->LogAction()->setChecked(true);
  // A folder still to be made, whose name is not UTF-8.
  const std::string into = folder.path().toStdString() + "/caf\xE9 new";
  ASSERT_TRUE(w.Capture->Start(into));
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
  EXPECT_EQ(bin.substr(0, into.size() + 7), into + "/port4-");
  EXPECT_TRUE(FileBytes(bin) == bytes) << bin;

  // Each frame of the views is a log line (and continuation lines when
  // long) with the same gap; the time is the read's own, which the views
  // keep to within a millisecond.
  const QList<QByteArray> lines =
      QByteArray::fromStdString(FileBytes(w.Capture->Writer().LogPath())).split('\n');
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

// A message box that stays open a while, as a person reads it: events go on in its loop.
class BoxesWithTheirOwnLoop : public ScriptedMessageBoxes {
 public:
  explicit BoxesWithTheirOwnLoop(int openMs = 200) : openMs_(openMs) {}
  int Show(const MessageBoxRequest& request) override {
    QEventLoop loop;
    QTimer::singleShot(openMs_, &loop, &QEventLoop::quit);
    loop.exec();
    return ScriptedMessageBoxes::Show(request);
  }

 private:
  int openMs_;
};

// A read-only INI file makes the end show a box for each setting it cannot store.
TEST_F(TerminalTest, TheEndWithAReadOnlyIniFileEndsBothWindowsAndTheirCaptures) {
  StartAsBefore();
  QTemporaryDir folder;
  std::string bins[2];
  for (TForm1* w : {&Main(), &Second()}) {
    ASSERT_TRUE(w->Capture->Start(folder.path().toStdString() + "/" + w->Name()));
    bins[w == &Second()] = w->Capture->Writer().BinPath();
  }
  const std::string bytes(3000, 'x');
  WriteFromNode5(bytes);
  ASSERT_TRUE(WaitForBytes(Main(), bytes.size()));
  ASSERT_TRUE(WaitForBytes(Second(), bytes.size()));
  // Each status line has a refresh pending as the windows go.
  Main().Status->Changed();
  Second().Status->Changed();
  ASSERT_EQ(::chmod(ini_.c_str(), 0400), 0);
  {
    BoxesWithTheirOwnLoop boxes;
    terminals_.reset();
    EXPECT_FALSE(boxes.Texts().empty());
    for (const std::string& text : boxes.Texts())
      EXPECT_NE(text.find("Unable to write to"), std::string::npos) << text;
  }
  for (const std::string& bin : bins)
    EXPECT_EQ(FileBytes(bin), bytes) << bin;
}

// The boxes of a read-only INI file at the end run while the decoder waits
// for a reply and the device is about to send one: their timers come due in
// the boxes' loops, after the link's end has begun, and must find nothing
// of it (the sanitizer build tells a use of the link that is going).
TEST_F(TerminalTest, TimersDueDuringTheEndsBoxesReachNoLinkThatIsGoing) {
  WriteIni("Form1_1-Slave", "Enabled", "1");
  WriteIni("Form1_1-Slave", "Addresses", "17");
  WriteIni("Form1_1-Slave", "DelayMs", "300");
  WriteIni("Form1_1-Decode", "Protocol", "ModbusRTU");
  WriteIni("Form1_1-Decode", "ReplyTimeoutMs", "300");
  StartAsBefore();
  const std::string request = WithModbusCrc(std::string("\x11\x03\x00\x00\x00\x01", 6));
  WriteFromNode5(request);
  ASSERT_TRUE(WaitForBytes(Second(), request.size()));
  QTest::qWait(30);  // the request's frame has ended: the reply waits for its delay
  ASSERT_EQ(ReadFromNode5(), request) << "replied already";
  ASSERT_EQ(::chmod(ini_.c_str(), 0400), 0);
  {
    BoxesWithTheirOwnLoop boxes(500);  // longer than the reply's delay and time-out
    terminals_.reset();
    ASSERT_FALSE(boxes.Texts().empty());
    for (const std::string& text : boxes.Texts())
      EXPECT_NE(text.find("Unable to write to"), std::string::npos) << text;
  }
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

// Up brings back the text as it was typed, so that sending it again puts the same bytes on the bus.
TEST_F(TerminalTest, ATextFromTheHistorySendsTheBytesItSentBefore) {
  StartAsBefore();
  Main().ViewOptions->Utf8Action->trigger();
  const std::string euro5 = "\u20AC5";
  std::vector<std::string> heard;
  for (int send = 0; send < 2; ++send) {
    if (send == 0) {
      Main().EditSend->setText(QString::fromStdString(euro5));
    } else {
      Main().EditSend->clear();
      QTest::keyClick(Main().EditSend, Qt::Key_Up);
    }
    Main().ButtonClear->click();
    Main().ButtonSend->click();
    ASSERT_TRUE(WaitForBytes(Main(), 1)) << send;
    std::string bytes;  // all of the send: the read ends at a quiet gap
    ASSERT_TRUE(node5_->Read(16, bytes));
    heard.push_back(bytes);
  }
  EXPECT_EQ(heard[0], euro5);
  EXPECT_EQ(heard[1], heard[0]);
  EXPECT_TRUE(boxes_.Shown().empty());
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
