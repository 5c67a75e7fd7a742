// A window's decoding fed reads as the window takes them, without a link:
// past the history limit the monitor lets go of the notes of the frames the
// window dropped, its counts stay, and the pane's rows still pair each frame
// with its own note; reads still waiting for the window when a frame's time
// is up join it first.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>

#include "intake/intake.h"
#include "modbus/crc.h"
#include "support/receivedreads.h"
#include "terminal/decodecontrol.h"
#include "views/framedecodeview.h"
#include "views/viewmenu.h"

namespace {

// Polls of devices 1 and 2 at 115200 baud: request k reads 8 registers from
// k % 997 and its reply, 2000 + k % 997 us after the request, carries that
// number first, so a row whose note belongs to another frame reads wrong.
struct Polls {
  static constexpr int kPrime = 997;
  static std::string Request(size_t k) {
    const char data[] = {char(1 + k % 2), 3, char((k % kPrime) >> 8), char(k % kPrime), 0, 8};
    return WithModbusCrc(std::string_view(data, sizeof data));
  }
  static std::string Reply(size_t k) {
    std::string data = {char(1 + k % 2), 3, 16, char((k % kPrime) >> 8), char(k % kPrime)};
    data.resize(3 + 16);
    return WithModbusCrc(data);
  }
};

class DecodeInAWindow : public ::testing::Test {
 protected:
  static constexpr int64_t kByteUs = 86;  // at 115200 baud, as the window counts it

  DecodeInAWindow() {
    menu_.SetBaudRate(115200);
    intake_.SetBaudRate(115200);
    decode_.Change({DecodeProtocol::ModbusRtu, 1000});
    window_.resize(600, 400);
    decode_.View->resize(600, 300);
    window_.show();
  }
  void Read(int64_t us, const std::string& frame) {
    intake_.Take({frame, {At(us).monotonic, At(us).wall}, 115200, ReadMark::Wire});
  }
  // `polls` more polls, 10 ms apart, the history limited to one chunk of bytes
  // as the window keeps it at the least.
  void Poll(size_t polls) {
    for (size_t end = polls_ + polls; polls_ < end; ++polls_) {
      const int64_t start = int64_t(polls_) * 10'000;
      // A read is taken as its last byte arrives.
      const std::string reply = Polls::Reply(polls_);
      Read(start, Polls::Request(polls_));
      Read(start + 2000 + int64_t(polls_ % Polls::kPrime) + int64_t(reply.size()) * kByteUs, reply);
      if (polls_ % 1000 == 0) {
        intake_.DropOldest(ReceivedBytes::kChunkBytes);
        decode_.Refresh();
      }
    }
  }
  // What each row in sight says matches its frame: a request's register, or
  // a reply's value and response time (longer by `lateUs` for frames read
  // before decoding began: their reply's time on the wire).
  void ExpectRowsMatchTheirFrames(int lateUs = 0) {
    static const QRegularExpression request(R"( Read Holding Registers \d+ ×8 CRC ok  \|)");
    static const QRegularExpression reply(R"(: (\d+)( 0){7} CRC ok · reply in (\d+)\.(\d+) ms)");
    // The newest frame waits for its end: the last row is left out.
    QStringList rows = decode_.View->VisibleLines();
    rows.removeLast();
    ASSERT_GT(rows.size(), 5);
    for (const QString& row : rows) {
      if (const auto m = reply.match(row); m.hasMatch()) {
        const int us = m.captured(3).toInt() * 1000 + m.captured(4).toInt();
        EXPECT_EQ(us - 2000 - lateUs, m.captured(1).toInt()) << row.toStdString();
      } else {
        EXPECT_TRUE(request.match(row).hasMatch()) << row.toStdString();
      }
    }
  }

  Intake intake_;
  const ReceivedBytes& bytes_ = intake_.Bytes();
  QWidget window_;
  QSplitter* splitter_ = new QSplitter(Qt::Vertical, &window_);
  ViewMenu menu_{"Form1", intake_.Bytes(), {}, &window_};
  DecodeControl decode_{"Form1", intake_, *splitter_, menu_, window_};
  size_t polls_ = 0;
};

TEST_F(DecodeInAWindow, PastTheHistoryLimitNotesStayBoundedAndRowsMatchTheirFrames) {
  const RtuMonitor& monitor = decode_.Monitor();
  Poll(80'000);
  ASSERT_GT(bytes_.Frames().First(), 0u);
  const size_t memoryAfterFirstDrop = monitor.MemoryBytes();
  Poll(80'000);

  // The notes follow the frames the bytes hold, no further back than a group.
  EXPECT_GT(monitor.First(), 0u);
  EXPECT_LE(monitor.First(), bytes_.Frames().First());
  EXPECT_GT(monitor.First() + 256, bytes_.Frames().First());
  EXPECT_LT(monitor.MemoryBytes(), 2 * memoryAfterFirstDrop);
  EXPECT_EQ(monitor.NoteOf(monitor.First() - 1).flags, 0);
  // The counts are of every frame, dropped or not; the newest reply waits to end.
  EXPECT_EQ(monitor.Devices().at(1).requests, 80'000u);
  EXPECT_EQ(monitor.Devices().at(1).replies, 80'000u);
  EXPECT_EQ(monitor.Devices().at(2).replies, 79'999u);
  ExpectRowsMatchTheirFrames();

  // Scrolled back, the pane stays on its frames while older ones go.
  QScrollBar& bar = *decode_.View->verticalScrollBar();
  bar.setValue(bar.maximum() - 100);
  const QString top = decode_.View->VisibleLines().front();
  for (const size_t first = bytes_.Frames().First(); bytes_.Frames().First() == first;)
    Poll(1000);
  EXPECT_EQ(decode_.View->VisibleLines().front(), top);
  ExpectRowsMatchTheirFrames();

  // Decoding begun anew after frames were dropped skips them, and decodes
  // those held in slices while the window goes on.
  decode_.Change({DecodeProtocol::None, 1000});
  decode_.Change({DecodeProtocol::ModbusRtu, 1000});
  EXPECT_TRUE(intake_.CatchingUp());
  EXPECT_LT(monitor.Frames(), bytes_.Frames().Count() - 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !intake_.CatchingUp(); }, 60000));
  EXPECT_EQ(monitor.First(), bytes_.Frames().First() / 256 * 256);
  EXPECT_EQ(monitor.Frames(), bytes_.Frames().Count() - 1);
  EXPECT_LT(monitor.MemoryBytes(), 2 * memoryAfterFirstDrop);
  bar.setValue(bar.maximum());
  ExpectRowsMatchTheirFrames(int(Polls::Reply(0).size() * kByteUs));

  // Select All + Copy: the rows' text is made on another thread, the same as the rows.
  FrameDecodeView& view = *decode_.View;
  view.SelectAll();
  const auto [begin, end] = view.Selection();
  view.Copy();
  EXPECT_TRUE(view.IsCopying());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.IsCopying(); }, 60000));
  const QStringList copied = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(size_t(copied.size()), end - begin);
  for (const size_t i : {begin, (begin + end) / 2, end - 2})
    EXPECT_EQ(copied[qsizetype(i - begin)], view.LineOf(i)) << i;
}

TEST_F(DecodeInAWindow, ReadsWaitingForTheWindowJoinTheirFrameBeforeItEnds) {
  // The request's first bytes were taken; the rest were read too, but wait
  // for the window when the frame's time is up.
  const std::string request = Polls::Request(0);
  Read(0, request.substr(0, 2));
  bool waiting = true, asked = false;
  const int64_t restUs = int64_t(request.size()) * kByteUs;
  intake_.OldestWaitingRead = [&] {
    asked = true;
    return waiting ? std::optional(At(restUs).monotonic) : std::nullopt;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, 10000));
  EXPECT_EQ(decode_.Monitor().Frames(), 0u);
  // The window takes them, then refreshes.
  waiting = false;
  Read(restUs, request.substr(2));
  decode_.Refresh();
  ASSERT_TRUE(QTest::qWaitFor([&] { return decode_.Monitor().Frames() == 1; }, 10000));
  EXPECT_EQ(decode_.Monitor().NoteOf(0).flags & (kRtuRequest | kRtuBadSize), kRtuRequest);
}

}  // namespace
