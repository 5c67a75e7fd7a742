// The history of texts sent from an edit: newest first, at most 20, each text
// kept as it was (blanks too) in the INI file, stepped with Up and Down.
#include "terminal/sendhistory.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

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

// Counts the files renamed into a folder: each atomic replacement of the INI
// file is one.
class ReplacementCount {
 public:
  explicit ReplacementCount(const QString& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // The temporary files' creations keep the queue from merging the renames
    // (equal events in a row are one).
    inotify_add_watch(fd_, folder.toLocal8Bit().constData(), IN_CREATE | IN_MOVED_TO);
  }
  ~ReplacementCount() { close(fd_); }
  // The replacements since the last call.
  int Take() {
    alignas(inotify_event) char buffer[4096];
    int count = 0;
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;)
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        count += (event->mask & IN_MOVED_TO) != 0;
        at += sizeof(inotify_event) + event->len;
      }
    return count;
  }

 private:
  int fd_;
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

TEST_F(SendHistoryTest, EachChangeIsOneWriteOfTheFile) {
  SendHistory history(Ini(), "Form1-SendHistory");
  for (int i = 1; i <= 20; ++i)
    history.Add("text " + std::to_string(i));
  ReplacementCount replacements(dir_.path());
  history.Add("text 5");
  EXPECT_EQ(replacements.Take(), 1);
  history.Add("text 5");
  EXPECT_EQ(replacements.Take(), 0) << "no change, no write";
  EXPECT_EQ(TIniFile(Ini()).ReadString("Form1-SendHistory", "20", ""), "\"text 1\"");
}

// Texts are kept as typed, in UTF-8; an earlier version's Latin-1 reads as such.
TEST_F(SendHistoryTest, TextsStayAsTypedAndEarlierLatin1ReadsAsLatin1) {
  const std::string euro5 = "\u20AC5";
  {
    QLineEdit edit;
    AttachSendHistory(edit, Ini(), "Form1-SendHistory");
    edit.setText(QString::fromStdString(euro5));
    RememberSent(edit);
    edit.clear();
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.text().toStdString(), euro5);
  }
  EXPECT_EQ(TIniFile(Ini()).ReadString("Form1-SendHistory", "1", ""), '"' + euro5 + '"');

  const struct {
    std::string stored, text;
  } cases[] = {
      {'"' + euro5 + '"', euro5},
      {"\"caf\xE9 \xC4\"", "caf\u00E9 \u00C4"},
      {"\"plain\"", "plain"},
  };
  for (const auto& c : cases) {
    TIniFile(Ini()).WriteString("Old-SendHistory", "1", c.stored);
    EXPECT_EQ(SendHistory(Ini(), "Old-SendHistory").Texts(), Strings{c.text}) << c.stored;
  }
}

}  // namespace
