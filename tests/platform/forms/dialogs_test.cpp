// Message boxes as the program shows them (Qt's, on the offscreen platform),
// and the scripted boxes that stand in for them in tests.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/forms/dialogs.h"
#include "platform/forms/scriptedmessages.h"

namespace {

// Shows an Abort/Retry box with a detail and ends it by act once it is up;
// gives MessageDlg's result. A box that act leaves open fails the test.
int AbortRetryEndedBy(const std::function<void(QMessageBox&)>& act,
                      QString* detailShown = nullptr) {
  QTimer poll;
  QMessageBox* seen = nullptr;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    if (box == seen) {
      ADD_FAILURE() << "the box stayed open";
      box->done(QDialog::Accepted);
      return;
    }
    seen = box;
    if (detailShown) *detailShown = box->informativeText();
    act(*box);
  });
  poll.start(50);
  return MessageDlg("Error opening COM3: ", mtWarning, {mbAbort, mbRetry}, 0,
                    "open /dev/ttyUSB0: Permission denied");
}

QAbstractButton* ButtonOf(QMessageBox& box, QMessageBox::StandardButton which) {
  return box.button(which);
}

// Closing the box is no answer: it must not count as Abort.
TEST(QtMessageBoxes, ClosingTheBoxGivesNoButtonsAnswer) {
  struct Case {
    const char* how;
    std::function<void(QMessageBox&)> act;
    int result;
  } const cases[] = {
      {"Abort", [](QMessageBox& b) { ButtonOf(b, QMessageBox::Abort)->click(); }, mrAbort},
      {"Retry", [](QMessageBox& b) { ButtonOf(b, QMessageBox::Retry)->click(); }, mrRetry},
      {"the frame's close button", [](QMessageBox& b) { b.close(); }, mrClosedBox},
      {"Escape", [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }, mrClosedBox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    QString detail;
    EXPECT_EQ(AbortRetryEndedBy(c.act, &detail), c.result);
    EXPECT_EQ(detail, "open /dev/ttyUSB0: Permission denied");
  }
  EXPECT_NE(mrClosedBox, mrAbort);
  EXPECT_NE(mrClosedBox, mrRetry);
}

// A question nobody scripted fails the test and gets the answer that ends a
// retry loop; a box with one button needs no script.
TEST(ScriptedMessageBoxes, UnscriptedQuestionsFailAndEndLoops) {
  struct Case {
    TMsgDlgButtons buttons;
    int answer;
  } const cases[] = {
      {{mbAbort, mbRetry}, mrAbort},
      {{mbRetry, mbIgnore}, mrIgnore},
      {{mbYes, mbNo, mbCancel}, mrCancel},
      {{mbYes, mbNo}, mrNo},
  };
  ScriptedMessageBoxes boxes;
  for (const Case& c : cases) {
    int answer = mrNone;
    EXPECT_NONFATAL_FAILURE((answer = MessageDlg("Port 3?", mtWarning, c.buttons)), "Port 3?");
    EXPECT_EQ(answer, c.answer);
  }
  EXPECT_EQ(MessageDlg("Done.", mtInformation, {mbOK}), mrOk);
  ShowMessage("Hello");
  EXPECT_EQ(boxes.Shown().size(), 6u);
}

}  // namespace
