// The Timeline window on the offscreen platform: clicking, keys, cursors,
// the settings it keeps and what it copies.
#include "timeline/timelinewindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "platform/forms/inifile.h"
#include "timeline/histogramview.h"
#include "timeline/timelineview.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the lane's select callback reports for a click. The comparison lets EXPECT_EQ check all
// three numbers at once.
struct Selected {
  std::size_t frame, offset, size;
  bool operator==(const Selected&) const = default;
};

class TimelineWindowTest : public ::testing::Test {
 protected:
  // The four frames hold 3, 5, 3 and 6 bytes, so they begin at offsets 0, 3, 8 and 11. The tests
  // below count on these offsets.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ini = dir.filePath("varvik.ini").toStdString();
    bytes.SetFrameGap(1750us);
    // A poll: the request's echo, then the reply 20 ms later; then another.
    Frame(1s, "REQ", true);
    Frame(1s + 20ms, "REPLY");
    Frame(2s, "REQ", true);
    Frame(2s + 20ms, "REPLY2");
  }
  void Frame(std::chrono::nanoseconds at, const std::string& data, bool echo = false) {
    bytes.Append(data,
                 {Clock::time_point(std::chrono::duration_cast<Clock::duration>(at)), {}, false},
                 echo);
  }
  // The window keeps pointers to the fixture's stores and a callback holding `this`, so it must be
  // gone before the fixture is. The lane has two names: "Form1" is the one kept in the settings,
  // "Port 3" the one shown in texts.
  std::unique_ptr<TimelineWindow> NewWindow() {
    auto window = std::make_unique<TimelineWindow>(ini);
    LaneSource source;
    source.name = "Form1";
    source.bytes = &bytes;
    source.sends = &sends;
    source.title = [] { return std::string("Port 3"); };
    source.select = [this](std::size_t frame, std::size_t offset, std::size_t size) {
      selected = {frame, offset, size};
    };
    window->AddLane(std::move(source));
    window->show();
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }
  // The middle of frame `frame` as the view draws it.
  static QPoint PointOf(const TimelineWindow& window, std::size_t frame) {
    const LaneModel& lane = const_cast<TimelineWindow&>(window).Model().Lane(0);
    // The fixture's own method Frame hides the type of that name, hence the leading colons.
    const ::Frame f = lane.FrameAt(frame);
    const double x = window.View->XOf((LaneModel::StartOf(f) + LaneModel::EndOf(f)) / 2);
    return {int(x), window.View->FramesBand(0)->center().y()};
  }

  QTemporaryDir dir;
  std::string ini;
  ReceivedBytes bytes;
  SendLog sends;
  // Empty until the first click reaches a frame, which tells no selection from a selection of
  // frame 0.
  std::optional<Selected> selected;
};

TEST_F(TimelineWindowTest, ClickingAFrameSelectsItsBytesAndShiftClickSetsTheSecondCursor) {
  auto window = NewWindow();
  // Brings all four frames into sight; otherwise a computed point could lie outside the view.
  window->View->ShowAll();
  QTest::mouseClick(window->View, Qt::LeftButton, {}, PointOf(*window, 1));
  ASSERT_TRUE(selected);
  // Frame 1 is "REPLY": five bytes after the three of the first "REQ".
  EXPECT_EQ(*selected, (Selected{1, 3, 5}));
  EXPECT_EQ(window->View->SelectedFrame(), (std::pair<std::size_t, std::size_t>(0, 1)));
  QTest::mouseClick(window->View, Qt::LeftButton, Qt::ShiftModifier, PointOf(*window, 3));
  EXPECT_EQ(*selected, (Selected{1, 3, 5})) << "a shift-click only sets cursor B";
  // The cursors stand near 1.02 s and 2.02 s, about 1 s apart. Clicks fall on whole pixels, so
  // only the first digits are compared.
  EXPECT_TRUE(window->View->CursorText().contains("Δt 1.0"))
      << window->View->CursorText().toStdString();
  EXPECT_TRUE(window->Status->text().contains("Δt")) << window->Status->text().toStdString();

  // Byte 9 lies in frame 2, which holds bytes 8 to 10. The path is the reverse of a click: from a
  // byte to its frame.
  window->ShowByte(0, 9);  // a byte of frame 2, selected in a view
  EXPECT_EQ(window->View->SelectedFrame(), (std::pair<std::size_t, std::size_t>(0, 2)));
}

TEST_F(TimelineWindowTest, KeysZoomPanFollowAndShowAll) {
  auto window = NewWindow();
  window->View->setFocus();
  const double start = window->View->NsPerPixel();
  QTest::keyClick(window->View, Qt::Key_Plus);
  EXPECT_DOUBLE_EQ(window->View->NsPerPixel(), start / 2);
  // The first Minus undoes the Plus, the second goes to twice the starting scale.
  QTest::keyClick(window->View, Qt::Key_Minus);
  QTest::keyClick(window->View, Qt::Key_Minus);
  EXPECT_DOUBLE_EQ(window->View->NsPerPixel(), start * 2);
  // Panning by hand ends following, or the next new data would pull the view away. The button has
  // to show the same state.
  QTest::keyClick(window->View, Qt::Key_Left);
  EXPECT_FALSE(window->View->Follows());
  EXPECT_FALSE(window->FollowButton->isChecked());
  QTest::keyClick(window->View, Qt::Key_End);
  EXPECT_TRUE(window->View->Follows());
  // Following: the newest moment is in sight near the right edge.
  const TimeNs newest = window->Model().Span()->second;
  EXPECT_LT(window->View->XOf(newest), window->View->width());
  EXPECT_GT(window->View->XOf(newest), window->View->width() * 0.8);
  QTest::keyClick(window->View, Qt::Key_Home);
  const auto span = *window->Model().Span();
  // The first moment must lie right of the lane labels, which would cover it otherwise.
  EXPECT_GE(window->View->XOf(span.first), TimelineView::kLabelWidth);
  EXPECT_LE(window->View->XOf(span.second), window->View->width());
}

// The inner block destroys the first window before the file is read. The second window must then
// take up the same scale, following, hidden lane and size from the ini alone.
TEST_F(TimelineWindowTest, SettingsAreKeptInTheTimelineSection) {
  {
    auto window = NewWindow();
    window->setGeometry(50, 60, 1000, 450);
    window->View->SetNsPerPixel(2500);
    window->View->SetFollows(false);
    window->LaneBoxes[0]->setChecked(false);
    window->hide();
  }
  TIniFile file(ini);
  EXPECT_EQ(file.ReadString("Timeline", "NsPerPixel", ""), "2500");
  EXPECT_EQ(file.ReadString("Timeline", "Follow", ""), "0");
  EXPECT_EQ(file.ReadString("Timeline", "HiddenLanes", ""), "Form1");
  auto window = NewWindow();
  EXPECT_DOUBLE_EQ(window->View->NsPerPixel(), 2500);
  EXPECT_FALSE(window->View->Follows());
  EXPECT_FALSE(window->LaneBoxes[0]->isChecked());
  // A hidden lane has no band, so there is nothing to draw or click.
  EXPECT_FALSE(window->View->FramesBand(0));
  EXPECT_EQ(window->CurrentSettings().geometry->size(), QSize(1000, 450));

  file.WriteString("Timeline", "NsPerPixel", "1e9");
  // One bad number of the four leaves the whole geometry unset rather than half read.
  file.WriteString("Timeline", "Geometry", "1,2,three,4");
  const TimelineSettings read = TimelineSettings::Load(file);
  EXPECT_EQ(read.nsPerPixel, 1'000'000) << "a value that cannot be read keeps its default";
  EXPECT_FALSE(read.geometry);
}

// "REQ" is 3 bytes, 30 bits at 9600 baud, and takes 3.125 ms. The reply comes 20 ms after the
// write began, so the response is 16.875 ms. The earlier polls have no entry in the send log and
// are not counted, hence n 1.
TEST_F(TimelineWindowTest, CopyGivesTheEventsInSightAndTheHistograms) {
  SendSteps send(Clock::time_point(3s), "REQ", 9600);
  send.written = 3;
  send.Stamp(SendStep::WriteStarted, Clock::time_point(3s));
  send.Stamp(SendStep::Ended, Clock::time_point(3s + 4ms));
  sends.Add(send);
  Frame(3s, "REQ", true);
  Frame(3s + 20ms, "REPLY3");
  auto window = NewWindow();
  window->Refresh();
  // Only events in sight are copied, so the view must cover the whole span first.
  window->View->ShowAll();
  window->CopyAction->trigger();
  const QString text = QApplication::clipboard()->text();
  EXPECT_TRUE(text.contains("Port 3  write started")) << text.toStdString();
  EXPECT_TRUE(text.contains("Port 3  frame 6 B  52 45 50 4C 59 33")) << text.toStdString();
  EXPECT_TRUE(text.contains("Port 3 own sends: n 1, min 16.8")) << text.toStdString();
  const QString png = dir.filePath("timeline.png");
  EXPECT_TRUE(window->SaveTimelinePicture(png));
  EXPECT_FALSE(QImage(png).isNull());
  window->ClearButton->click();
  EXPECT_FALSE(window->Histograms->Text().contains("own sends"));
}

}  // namespace
