#include "views/byteviews.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <regex>

#include "platform/forms/inifile.h"
#include "platform/forms/scriptedmessages.h"
#include "views/viewmenu.h"
#include "views/viewsettings.h"

#if defined(__SANITIZE_ADDRESS__)
// An allocation the address-space limit refuses fails as it does without the
// sanitizer, instead of ending the tests.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
#endif

namespace {

struct Views {
  ReceivedBytes bytes;
  ByteTextView text{bytes};
  ByteHexView hex{bytes};

  Views() {
    text.resize(300, 200);
    hex.resize(300, 200);
  }
  void Receive(std::string_view piece) {
    bytes.Append(piece);
    Changed();
  }
  // A read taken `ms` milliseconds after an arbitrary start.
  void Receive(std::string_view piece, int ms) {
    using namespace std::chrono;
    bytes.Append(piece, {steady_clock::time_point(milliseconds(1'000'000 + ms)),
                         system_clock::time_point(milliseconds(1'765'000'000'000 + ms))});
    Changed();
  }
  void Changed() {
    text.BytesChanged();
    hex.BytesChanged();
  }
  void Set(const ViewSettings& settings) {
    text.SetSettings(settings);
    hex.SetSettings(settings);
  }
  void Clear() {
    bytes.Clear();
    text.BytesChanged();
    hex.BytesChanged();
  }
};

TEST(ByteViews, ShowTextAndHexOfTheSameBytes) {
  Views v;
  v.Receive("0\r\n");
  EXPECT_EQ(v.text.VisibleLines(), (QStringList{"0", ""}));
  EXPECT_EQ(v.hex.VisibleLines(), (QStringList{"30 0D 0A "}));
}

TEST(ByteViews, ZeroByteShowsAPlaceholderAndTheRestOfTheBatch) {
  Views v;
  v.Receive(std::string_view("ab\0cd", 5));
  ASSERT_EQ(v.text.VisibleLines().size(), 1);
  EXPECT_EQ(v.text.VisibleLines()[0], QString("ab") + ByteTextView::kZeroBytePlaceholder + "cd");
  EXPECT_EQ(v.hex.VisibleLines(), (QStringList{"61 62 00 63 64 "}));
  EXPECT_EQ(ByteTextView::Display("\xE4"), QString(QChar(0xE4)));  // Latin-1
}

TEST(ByteViews, HexRowsFillTheWidth) {
  Views v;
  const size_t perRow = v.hex.BytesPerRow();
  ASSERT_GT(perRow, 1u);
  v.Receive(std::string(perRow + 1, '\x41'));
  const QStringList rows = v.hex.VisibleLines();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].size(), qsizetype(3 * perRow));
  EXPECT_EQ(rows[1], "41 ");
}

TEST(ByteViews, FollowNewestUnlessScrolledBack) {
  Views v;
  for (int i = 0; i < 200; ++i)
    v.Receive("line " + std::to_string(i) + "\r\n");
  EXPECT_TRUE(v.text.FollowsNewest());
  EXPECT_EQ(v.text.VisibleLines().last(), "");
  EXPECT_TRUE(v.text.VisibleLines().contains("line 199"));

  v.text.verticalScrollBar()->setValue(0);
  v.Receive("more\r\n");
  EXPECT_EQ(v.text.VisibleLines().first(), "line 0");
  EXPECT_FALSE(v.text.FollowsNewest());
  EXPECT_TRUE(v.hex.FollowsNewest());

  v.text.verticalScrollBar()->setValue(v.text.verticalScrollBar()->maximum());
  v.Receive("last\r\n");
  EXPECT_TRUE(v.text.VisibleLines().contains("last"));
}

TEST(ByteViews, ClearEmptiesBothAndLaterDataStartsAnew) {
  Views v;
  v.Receive("abc\r\ndef");
  v.Clear();
  EXPECT_TRUE(v.text.VisibleLines().isEmpty());
  EXPECT_TRUE(v.hex.VisibleLines().isEmpty());
  v.Receive("x");
  EXPECT_EQ(v.text.VisibleLines(), QStringList{"x"});
  EXPECT_EQ(v.hex.VisibleLines(), QStringList{"78 "});
}

TEST(ByteViews, FramesStartRowsPrefixedWithTimeAndGapInBothViews) {
  Views v;
  v.bytes.SetFrameGap(std::chrono::milliseconds(4));
  v.Receive("ab\r\ncd", 0);
  v.Receive("e", 12);  // 12 ms after the last read: a frame of its own
  v.Receive("f", 13);
  ViewSettings settings;
  settings.frames = true;
  v.Set(settings);
  EXPECT_EQ(v.text.VisibleLines(), (QStringList{"ab", "cd", "ef"}));
  EXPECT_EQ(v.hex.VisibleLines(), (QStringList{"61 62 0D 0A 63 64 ", "65 66 "}));

  settings.timestamps = true;
  v.Set(settings);
  const QString stamp = R"(\d\d:\d\d:\d\d\.\d\d\d (\+   12\.000 ms| {13}) )";
  const QStringList text = v.text.VisibleLines();
  ASSERT_EQ(text.size(), 3);
  EXPECT_TRUE(QRegularExpression("^" + stamp + "ab$").match(text[0]).hasMatch())
      << text[0].toStdString();
  EXPECT_EQ(text[1], QString(27, ' ') + "cd");
  EXPECT_TRUE(QRegularExpression("^" + stamp + "ef$").match(text[2]).hasMatch())
      << text[2].toStdString();
  EXPECT_TRUE(text[2].contains("+   12.000 ms"));
  const QStringList hex = v.hex.VisibleLines();
  ASSERT_EQ(hex.size(), 2);
  EXPECT_TRUE(hex[1].endsWith(".012 +   12.000 ms 65 66 ")) << hex[1].toStdString();

  // Off again: the rows are as without frames.
  v.Set(ViewSettings{});
  EXPECT_EQ(v.text.VisibleLines(), (QStringList{"ab", "cdef"}));
  EXPECT_EQ(v.hex.VisibleLines(), (QStringList{"61 62 0D 0A 63 64 65 66 "}));
}

TEST(ByteViews, Utf8SplitAcrossTwoReadsShowsAsOneCharacter) {
  Views v;
  ViewSettings settings;
  settings.encoding = TextEncoding::Utf8;
  v.Set(settings);
  v.Receive("k\xC3");
  EXPECT_EQ(v.text.VisibleLines(), QStringList{"k"});  // the rest may come
  v.Receive("\xA4\xFFx");
  EXPECT_EQ(v.text.VisibleLines(), QStringList{QString("k\u00E4\uFFFDx")});
  v.Set(ViewSettings{});
  EXPECT_EQ(v.text.VisibleLines(), QStringList{QString("k\u00C3\u00A4\u00FFx")});
}

// A point of row `row` at `column` columns from the left (0.5: the middle of the first).
QPoint At(const ByteView& view, int row, double column) {
  const QFontMetrics metrics(view.font());
  const double width = QFontMetricsF(view.font()).horizontalAdvance(QLatin1Char('0'));
  return {int(2 + column * width), 2 + row * metrics.lineSpacing() + metrics.lineSpacing() / 2};
}
// The middle of column `column`, and the boundary before it.
QPoint Cell(const ByteView& view, int row, int column) {
  return At(view, row, column + 0.5);
}
QPoint Caret(const ByteView& view, int row, int column) {
  return At(view, row, column + 0.1);
}

// The clipboard's text once the view's copy is done (its text is made on
// another thread).
std::string Copied(const ByteView& view) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return !view.IsCopying(); }, 20000));
  return QApplication::clipboard()->text().toStdString();
}

TEST(ByteViews, SelectWithTheMouseAndCopyFromBothViews) {
  Views v;
  v.text.show();
  v.hex.show();
  v.Receive(std::string("Kissa kala\r\n12\0 34", 18));
  QWidget* text = v.text.viewport();

  v.text.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&v.text));
  v.text.setFocus();
  QTest::mouseDClick(text, Qt::LeftButton, {}, Cell(v.text, 0, 7));
  EXPECT_EQ(v.text.Selection(), std::make_pair(size_t{6}, size_t{10}));
  QTest::keyClick(&v.text, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Copied(v.text), "kala");

  // Drag from "ssa" into the next line, then shift-click further.
  QTest::mousePress(text, Qt::LeftButton, {}, Caret(v.text, 0, 2));
  QTest::mouseMove(text, Caret(v.text, 1, 3));
  QTest::mouseRelease(text, Qt::LeftButton, {}, Caret(v.text, 1, 3));
  v.text.Copy();
  EXPECT_EQ(Copied(v.text), "ssa kala\r\n12\u2205");
  QTest::mouseClick(text, Qt::LeftButton, Qt::ShiftModifier, Caret(v.text, 1, 5));
  v.text.Copy();
  EXPECT_EQ(Copied(v.text), "ssa kala\r\n12\u2205 3");

  // The hex view copies hex text; a drag from between the digits of a pair takes it.
  QTest::mousePress(v.hex.viewport(), Qt::LeftButton, {}, Caret(v.hex, 0, 4));
  QTest::mouseMove(v.hex.viewport(), Caret(v.hex, 0, 8));
  QTest::mouseRelease(v.hex.viewport(), Qt::LeftButton, {}, Caret(v.hex, 0, 8));
  v.hex.Copy();
  EXPECT_EQ(Copied(v.hex), "69 73 ");

  v.hex.SelectAllAction()->trigger();
  v.hex.CopyAction()->trigger();
  EXPECT_EQ(Copied(v.hex), "4B 69 73 73 61 20 6B 61 6C 61 0D 0A 31 32 00 20 33 34 ");
}

TEST(ByteViews, SelectionHoldsAndTheViewStaysWhileTheUserSelects) {
  Views v;
  v.text.show();
  for (int i = 0; i < 100; ++i)
    v.Receive("line " + std::to_string(i) + "\r\n");
  QScrollBar* bar = v.text.verticalScrollBar();
  const int top = bar->value();
  QTest::mousePress(v.text.viewport(), Qt::LeftButton, {}, Caret(v.text, 0, 0));
  QTest::mouseMove(v.text.viewport(), Caret(v.text, 0, 4));
  v.Receive("more\r\n");
  EXPECT_EQ(bar->value(), top);  // no jump while selecting
  QTest::mouseRelease(v.text.viewport(), Qt::LeftButton, {}, Caret(v.text, 0, 4));
  v.text.Copy();
  const std::string selected = Copied(v.text);
  EXPECT_EQ(selected.substr(0, 4), "line");
  v.Receive("last\r\n");
  EXPECT_EQ(bar->value(), top);  // still where the user left it
  bar->setValue(bar->maximum());
  v.Receive("after\r\n");
  EXPECT_EQ(bar->value(), bar->maximum());  // follows again from the end
  v.text.Copy();
  EXPECT_EQ(Copied(v.text), selected);  // the same bytes are still selected
}

TEST(ByteViews, AHugeCopyIsMadeOffTheWindowAndANewerCopyOrAClearDropsIt) {
  Views v;
  std::string lines;
  for (int i = 0; lines.size() < (size_t{8} << 20); ++i)
    lines += "line " + std::to_string(i) + "\r\n";
  v.Receive(lines);
  QClipboard* clipboard = QApplication::clipboard();
  int changes = 0;
  QObject::connect(clipboard, &QClipboard::dataChanged, [&] { ++changes; });

  // Copy returns at once; the view shows it is busy until its text is there.
  v.hex.SelectAll();
  v.hex.Copy();
  EXPECT_TRUE(v.hex.IsCopying());
  EXPECT_EQ(v.hex.viewport()->cursor().shape(), Qt::BusyCursor);
  v.hex.Select(0, 4);  // a newer copy replaces the one being made
  v.hex.Copy();
  EXPECT_EQ(Copied(v.hex), "6C 69 6E 65 ");
  EXPECT_EQ(v.hex.viewport()->cursor().shape(), Qt::IBeamCursor);
  EXPECT_EQ(changes, 1);

  // Clear drops a copy being made: only the copy after it reaches the clipboard.
  v.text.SelectAll();
  v.text.Copy();
  v.Clear();
  EXPECT_FALSE(v.text.IsCopying());
  v.Receive("after");
  v.text.SelectAll();
  v.text.Copy();  // waits for the dropped copy's thread first
  EXPECT_EQ(Copied(v.text), "after");
  EXPECT_EQ(changes, 2);

  // A view closed while its copy is being made.
  v.Receive(lines);
  auto* hex = new ByteHexView(v.bytes);
  hex->SelectAll();
  hex->Copy();
  delete hex;
  QTest::qWait(50);
  EXPECT_EQ(changes, 2);
}

// Changing how lines break over many bytes finds the lines on another
// thread: the view shows the old lines meanwhile, then the new ones, and
// what came meanwhile; a Clear or a change back drops it.
TEST(ByteViews, ChangedSettingsOverManyBytesReindexOffTheWindow) {
  std::string lines;
  for (int i = 0; lines.size() < ByteTextView::kForegroundReindexBytes + 4096; ++i)
    lines += "\xC3\xA4" + std::to_string(i) + (i % 3 ? "\r\n" : std::string(600, 'z'));
  Views v;
  v.Receive(lines);
  const QStringList before = v.text.VisibleLines();
  ViewSettings utf8;
  utf8.encoding = TextEncoding::Utf8;
  utf8.frames = true;
  v.Set(utf8);
  EXPECT_TRUE(v.text.IsReindexing());
  v.Receive("\xC3\xA4 meanwhile");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !v.text.IsReindexing(); }, 60000));

  Views fresh;
  fresh.Set(utf8);
  fresh.Receive(lines + "\xC3\xA4 meanwhile");
  EXPECT_EQ(v.text.VisibleLines(), fresh.text.VisibleLines());
  EXPECT_NE(v.text.VisibleLines(), before);
  EXPECT_TRUE(v.text.VisibleLines().back().endsWith(QString::fromUtf8("\xC3\xA4 meanwhile")));

  v.Set(ViewSettings());
  EXPECT_TRUE(v.text.IsReindexing());
  v.Set(utf8);  // back before it was done
  EXPECT_FALSE(v.text.IsReindexing());
  v.Set(ViewSettings());
  v.Clear();
  EXPECT_FALSE(v.text.IsReindexing());
  v.Receive("a\r\nb");
  EXPECT_EQ(v.text.VisibleLines(), (QStringList{"a", "b"}));
}

// While it lives, the process may map at most `more` bytes beyond what it has.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(size_t more) {
    getrlimit(RLIMIT_AS, &saved_);
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    rlimit limit = saved_;
    limit.rlim_cur = std::min<rlim_t>(saved_.rlim_max, pages * size_t(getpagesize()) + more);
    setrlimit(RLIMIT_AS, &limit);
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved_); }

 private:
  rlimit saved_{};
};

// A copy whose text does not fit in memory says so, and the program goes on.
TEST(ByteViews, ACopyTooLargeForTheMemoryLeftSaysSoAndTheProgramGoesOn) {
  Views v;
  v.Receive(std::string(size_t{64} << 20, 'x'));
  ScriptedMessageBoxes boxes;
  QApplication::clipboard()->setText("before");
  v.hex.SelectAll();
  {
    const AddressSpaceLimit limit(size_t{48} << 20);  // the hex text needs 192 MiB
    v.hex.Copy();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v.hex.IsCopying(); }, 60000));
  }
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{CopyTooLargeText(size_t{64} << 20)});
  EXPECT_NE(boxes.Texts().front().find("67108864 bytes is too large"), std::string::npos);
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
  v.hex.Select(0, 2);
  v.hex.Copy();
  EXPECT_EQ(Copied(v.hex), "78 78 ");
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    paints += event->type() == QEvent::Paint;
    return false;
  }
};

TEST(ByteViews, HorizontalBarStaysStillWithALongLineAtTheEdge) {
  ReceivedBytes bytes;
  ByteTextView view(bytes);
  const QFontMetrics metrics(view.font());
  // The long line is the last that fits without a horizontal bar: showing
  // the bar takes it out of sight.
  const int rows = 6;
  view.resize(300, 4 + rows * metrics.lineSpacing() + 2 * view.frameWidth());
  std::string text;
  for (int i = 0; i < rows - 1; ++i)
    text += "short\r\n";
  text += std::string(200, 'L');
  bytes.Append(text);
  view.BytesChanged();
  view.show();
  PaintCounter counter;
  view.viewport()->installEventFilter(&counter);
  QTest::qWait(50);
  const bool shown = view.horizontalScrollBar()->isVisible();
  const int range = view.horizontalScrollBar()->maximum();
  const int paints = counter.paints;
  for (int i = 0; i < 5; ++i)
    QTest::qWait(20);
  EXPECT_TRUE(shown);
  EXPECT_GT(range, 0);
  EXPECT_EQ(view.horizontalScrollBar()->isVisible(), shown);
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), range);
  EXPECT_EQ(counter.paints, paints);  // nothing keeps repainting
  view.verticalScrollBar()->setValue(0);
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), range);
}

// A view following a stream with both bars shown: each append moves the
// vertical handle by less than a pixel, so neither bar, nor the view around
// its viewport, needs painting; only the viewport does.
TEST(ByteViews, FollowingAStreamRepaintsOnlyTheViewport) {
  ReceivedBytes bytes;
  ByteTextView view(bytes);
  view.resize(300, 120);
  std::string lines;
  for (int i = 0; i < 2000; ++i)
    lines += std::string(60, char('a' + i % 26)) + "\r\n";
  bytes.Append(lines);
  view.BytesChanged();
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QTest::qWait(50);
  ASSERT_TRUE(view.horizontalScrollBar()->isVisible());
  ASSERT_TRUE(view.verticalScrollBar()->isVisible());
  PaintCounter viewport, bars, frame;
  view.viewport()->installEventFilter(&viewport);
  view.verticalScrollBar()->installEventFilter(&bars);
  view.horizontalScrollBar()->installEventFilter(&bars);
  view.installEventFilter(&frame);
  for (int i = 0; i < 5; ++i) {
    bytes.Append(std::string(60, 'z') + "\r\n");
    view.BytesChanged();
    QTest::qWait(20);
  }
  EXPECT_TRUE(view.FollowsNewest());
  EXPECT_TRUE(view.VisibleLines().join("\n").contains("zzzz"));
  EXPECT_GE(viewport.paints, 5);
  EXPECT_EQ(bars.paints, 0);
  EXPECT_EQ(frame.paints, 0);
}

// A hand-edited gap keeps its meaning when it is stored and read again.
TEST(ViewSettings, AGapReadsBackAsItWasSet) {
  QTemporaryDir dir;
  TIniFile ini(dir.filePath("v.ini").toStdString());
  const std::pair<const char*, double> cases[] = {
      {"2.5", 2.5}, {"0.0004", 0.001}, {"0.0016", 0.002}, {"0", 0}, {"6e4", 0}, {"60001", 0},
  };
  for (const auto& [text, ms] : cases) {
    ini.WriteString("V", "FrameGapMs", text);
    const ViewSettings loaded = ViewSettings::Load(ini, "V");
    EXPECT_EQ(loaded.frameGapMs, ms) << text;
    loaded.Store(ini, "V");
    EXPECT_EQ(ViewSettings::Load(ini, "V"), loaded) << text;
  }
}

TEST(ViewMenu, LoadsTheWindowsSectionAndStoresAChangeAtOnce) {
  QTemporaryDir dir;
  const QString previous = QDir::currentPath();
  QDir::setCurrent(dir.path());
  const std::string iniName = "./" + QCoreApplication::applicationName().toStdString() + ".ini";
  std::ofstream(iniName)
      << "[Form1_1-View]\nFrames=1\nTimestamps=1\nFrameGapMs=2.5\nEncoding=UTF-8\n";
  {
    Views v;
    ViewMenu menu("Form1_1", v.bytes, {&v.text, &v.hex}, nullptr);
    EXPECT_TRUE(v.text.Settings().frames && v.hex.Settings().timestamps);
    EXPECT_EQ(v.hex.Settings().encoding, TextEncoding::Utf8);
    EXPECT_EQ(v.bytes.Frames().Gap(), std::chrono::microseconds(2500));
    EXPECT_TRUE(menu.Utf8Action->isChecked());
    EXPECT_TRUE(v.text.actions().contains(menu.FramesAction));

    menu.Latin1Action->trigger();
    menu.FramesAction->trigger();
    EXPECT_FALSE(v.hex.Settings().frames);
    EXPECT_FALSE(menu.TimestampsAction->isEnabled());
    TIniFile ini(iniName);
    EXPECT_EQ(ini.ReadString("Form1_1-View", "Encoding", ""), "Latin-1");
    EXPECT_EQ(ini.ReadString("Form1_1-View", "Frames", ""), "0");
    EXPECT_EQ(ini.ReadString("Form1_1-View", "FrameGapMs", ""), "2.5");

    // Without a setting of its own, the gap follows the baud rate.
    ViewMenu other("Form1", v.bytes, {&v.text, &v.hex}, nullptr);
    other.SetBaudRate(9600);
    EXPECT_EQ(v.bytes.Frames().Gap(), std::chrono::microseconds(4010));
    EXPECT_EQ(v.text.Settings(), ViewSettings{});
  }
  QDir::setCurrent(previous);
}

}  // namespace
