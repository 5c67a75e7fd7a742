// The history of texts sent from an edit: newest first, at most 20, each text
// kept as it was (blanks too) in the INI file, stepped with Up and Down.
#include "terminal/sendhistory.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "platform/forms/inifile.h"

namespace {

using Strings = std::vector<std::string>;

class SendHistoryTest : public ::testing::Test {
 protected:
  std::string Ini() const { return dir_.filePath("test.ini").toStdString(); }
  QTemporaryDir dir_;
};

TEST_F(SendHistoryTest, KeepsTheLast20NewestFirstAndReadsThemBack) {
  SendHistory history(Ini(), "Form1-SendHistory");
  for (int i = 1; i <= 22; ++i)
    history.Add("text " + std::to_string(i));
  history.Add("text 21");  // moves up, no copy
  history.Add("");         // not kept
  history.Add("  blanks  ");
  ASSERT_EQ(history.Texts().size(), 20u);
  EXPECT_EQ(history.Texts()[0], "  blanks  ");
  EXPECT_EQ(history.Texts()[1], "text 21");
  EXPECT_EQ(history.Texts()[2], "text 22");
  EXPECT_EQ(history.Texts()[19], "text 4");
  EXPECT_EQ(TIniFile(Ini()).ReadString("Form1-SendHistory", "1", ""), "\"  blanks  \"");
  EXPECT_EQ(SendHistory(Ini(), "Form1-SendHistory").Texts(), history.Texts());
  EXPECT_TRUE(SendHistory(Ini(), "Form1-HexHistory").Texts().empty());
}

TEST_F(SendHistoryTest, UpAndDownStepThroughTheTextsAndBackToTheTypedOne) {
  QLineEdit edit;
  AttachSendHistory(edit, Ini(), "Form1-SendHistory");
  for (const char* text : {"first", "second"}) {
    edit.setText(text);
    RememberSent(edit);
  }
  edit.setText("typing");
  Strings seen;
  for (Qt::Key key :
       {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}) {
    QTest::keyClick(&edit, key);
    seen.push_back(edit.text().toStdString());
  }
  EXPECT_EQ(seen, (Strings{"second", "first", "first", "second", "typing", "typing"}));
}

}  // namespace
