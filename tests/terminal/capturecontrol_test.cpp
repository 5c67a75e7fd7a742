// A window's capture control: saving what the window's intake holds as
// pcapng in the background, while the window goes on receiving.
#include "terminal/capturecontrol.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "intake/intake.h"
#include "received/framestamp.h"
#include "support/tshark.h"

namespace {

using namespace std::chrono_literals;

// Fills an intake with timed reads, saves it through the capture control and reads the file back
// with tshark. One offset drives both clocks of a read, so they advance together. The save ends
// while qWaitFor runs the event loop, and the test follows it through the control's texts, action
// and change callback.
Arrival At(std::chrono::microseconds us) {
  return {std::chrono::steady_clock::time_point(us),
          std::chrono::system_clock::time_point(std::chrono::seconds(1797416100)) + us};
}

TEST(CaptureControl, TheWindowSavesInTheBackgroundAndTheStatusSaysWhatCameOfIt) {
  Intake intake;
  intake.Bytes().SetFrameGap(FrameGapFor(19200, 0));
  intake.Bytes().SetByteTime(ByteTimeFor(19200));
  const auto read = [&intake](const std::string& bytes, std::chrono::microseconds at) {
    intake.Take({bytes, {At(at).monotonic, At(at).wall, false}, 19200, ReadMark::Wire});
  };
  // Eight bytes take about 4 ms at 19200 baud and the reads are 10 ms apart, so the silence
  // between them makes each a frame. The last is at 199.99 s, before the later one at 300 s.
  for (int i = 0; i < 20000; ++i)
    read(std::string(8, char(i)), std::chrono::microseconds(i * 10'000));
  QWidget window;
  CaptureControl capture(
      window, intake, [] { return std::string("Form1"); }, [] { return 3; });
  int changes = 0;
  capture.OnChanged = [&changes] { ++changes; };
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/saved.pcapng";
  capture.SaveHistory(path);
  // No events have run since the call, so the text and the disabled action must already be in
  // place when it returns.
  EXPECT_EQ(capture.FileText(), "saving saved.pcapng");
  EXPECT_FALSE(capture.SaveHistoryAction()->isEnabled());
  // The window goes on receiving meanwhile; the file holds what it held when asked.
  read("later", 300s);
  ASSERT_TRUE(
      QTest::qWaitFor([&capture] { return capture.FileText() == "saved saved.pcapng"; }, 60000));
  EXPECT_TRUE(capture.SaveHistoryAction()->isEnabled());
  EXPECT_EQ(capture.TroubleText(), "");
  EXPECT_GE(changes, 2);
  const TsharkRead saved = TsharkFields(path, {"exported_pdu.prot_name"});
  ASSERT_TRUE(saved.ok) << saved.errors;
  // One row per frame; 20001 would mean the later read had slipped in.
  EXPECT_EQ(saved.rows.size(), 20000u);

  capture.SaveHistory(dir.path().toStdString() + "/missing/saved.pcapng");
  ASSERT_TRUE(QTest::qWaitFor([&capture] { return !capture.TroubleText().empty(); }, 60000));
  // rfind from position 0 matches only a prefix, which leaves the rest of the message open.
  EXPECT_EQ(capture.TroubleText().rfind("save: create ", 0), 0u) << capture.TroubleText();
}

}  // namespace
