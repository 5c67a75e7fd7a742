/*
 * Sends two key presses to a widget whose handler throws and checks that both errors became
 * recorded message boxes, so the first one did not end the run.
 */
#include "platform/forms/application.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <stdexcept>

#include "platform/forms/scriptedmessages.h"

namespace {

// A control whose key handler fails.
class Failing : public QWidget {
 protected:
  void keyPressEvent(QKeyEvent*) override {
    throw std::runtime_error("'$5 ' is not a valid integer value");
  }
};

TEST(Application, ErrorLeavingAnEventHandlerIsReportedAndTheProgramGoesOn) {
  ScriptedMessageBoxes boxes;
  Failing widget;
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  QTest::keyClick(&widget, Qt::Key_A);
  QTest::keyClick(&widget, Qt::Key_B);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>(2, "'$5 ' is not a valid integer value"));
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the application object, which picks its platform on construction; a value
  // already set in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
