// The views on Xvfb with openbox under a stream a bench really sends: the
// window keeps answering while a line-test fill of 0xAA arrives in a UTF-8
// view, as it does for plain text.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <vector>

#include "desktop/statuslinedesktop.h"

namespace {

class ViewsOnDesktop : public StatusLineOnDesktop {
 protected:
  void SetUp() override {
    StatusLineOnDesktop::SetUp();
    if (HasFatalFailure()) return;
    WriteIni("Form1-View", "Encoding", "UTF-8");
  }

  // Writes `total` bytes of `fill` onto the bus at about 12 Mbaud (64 KiB
  // every 50 ms) and asks the window for its status line between writes:
  // the median time the window took to answer, in ms.
  double MedianAnswerWhileStreaming(char fill, size_t total) {
    const std::string chunk(64 * 1024, fill);
    const auto status = StatusLine(3);
    EXPECT_TRUE(status);
    if (!status) return 0;
    std::vector<double> answers;
    QElapsedTimer pace;
    pace.start();
    for (size_t sent = 0; sent < total; sent += chunk.size()) {
      WriteFromNode5(chunk);
      QElapsedTimer answer;
      answer.start();
      accessibility_.Name(*status);
      answers.push_back(double(answer.nsecsElapsed()) / 1e6);
      const qint64 due = qint64(answers.size()) * 50;
      if (pace.elapsed() < due) QThread::msleep(quint64(due - pace.elapsed()));
    }
    std::sort(answers.begin(), answers.end());
    return answers[answers.size() / 2];
  }
};

// A fill of continuation bytes is no character: its rows wrap as plain
// text's do, so a repaint costs the rows in sight, not all that came.
TEST_F(ViewsOnDesktop, AUtf8ViewKeepsAnsweringUnderAFillOfContinuationBytes) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForWindows());
  std::string text;
  ASSERT_TRUE(StatusShows(3, "| open |", text)) << text;
  const size_t total = 8u << 20;
  const double plain = MedianAnswerWhileStreaming('A', total);
  const double fill = MedianAnswerWhileStreaming('\xAA', total);
  EXPECT_LT(fill, 10 * std::max(plain, 5.0))
      << "answers took " << fill << " ms against " << plain << " ms under plain text";
}

}  // namespace
