// The diagnostics channel with a sink attached: the kind table, the repeat
// filter, the message ring and the log file.
#include "com485/diagnostics.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <fstream>
#include <sstream>

#include "linkfixture.h"
#include "platform/forms/scriptedmessages.h"

namespace {

// A sink window: keeps each posted line as it handles the message.
class SinkWindow : public QObject {
 public:
  struct Got {
    int slot;
    int kind;
    std::string line;
  };
  std::vector<Got> got;

  bool event(QEvent* e) override {
    if (e->type() != SinkMessage::kType) return QObject::event(e);
    const auto* m = static_cast<SinkMessage*>(e);
    got.push_back({m->Slot, m->Kind, MessageRing[m->Slot]});
    return true;
  }
};

class Diagnostics : public ::testing::Test {
 protected:
  void SetUp() override {
    // Creates the log file empty. The sink does not create a missing one, as the test with
    // missing.log shows, so without this line nothing would be logged.
    std::ofstream(logName_).flush();
    sink.Window = &window;
    sink.ShowOn = true;
    sink.LogFileName = logName_;
  }
  // Delivers the waiting sink messages at once, without an event loop, and gives them as "kind
  // line". The window's list keeps growing over calls, so a test that calls this repeatedly must
  // clear window.got in between.
  std::vector<std::string> Posted() {
    QCoreApplication::sendPostedEvents(&window, SinkMessage::kType);
    std::vector<std::string> lines;
    for (const SinkWindow::Got& g : window.got)
      lines.push_back(std::to_string(g.kind) + " " + g.line);
    return lines;
  }
  std::string Logged() const {
    std::ifstream in(logName_);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  QTemporaryDir dir_;
  // Initialised from dir_, so it must stay declared after it.
  std::string logName_ = dir_.filePath("sink.log").toStdString();
  SinkWindow window;
  TDiagnosticsSink sink;
  ScriptedMessageBoxes boxes;
};

// Kinds 0, 1, 2 and 10 go nowhere, 12 goes to the log only, 11 and 13 to both. ShowOn false takes
// only the window away from kind 11; its log line stays.
TEST_F(Diagnostics, TheKindTableDecidesWhereALineGoes) {
  struct Case {
    int kind;
    bool showOn;
    bool posted;
    bool logged;
  } const cases[] = {
      {0, true, false, false},  {1, true, false, false}, {2, true, false, false},
      {10, true, false, false}, {11, true, true, true},  {11, false, false, true},
      {12, true, false, true},  {13, true, true, true},
  };
  for (const Case& c : cases) {
    // The text has to differ from case to case, or the repeat filter would drop it: kind 11 comes
    // twice, as "k11on" and "k11off".
    const std::string text = "k" + std::to_string(c.kind) + (c.showOn ? "on" : "off");
    SCOPED_TRACE(text);
    window.got.clear();
    // Empties the log but leaves the file there, since the sink needs an existing file.
    std::ofstream(logName_, std::ios::trunc).flush();
    sink.ShowOn = c.showOn;
    LogMessage(&sink, c.kind, text);
    const std::string line = std::string(ErrorKinds[c.kind].Code) + "\t" + text;
    EXPECT_EQ(Posted(), c.posted ? std::vector<std::string>{std::to_string(c.kind) + " " + line}
                                 : std::vector<std::string>{});
    EXPECT_EQ(Logged(), c.logged ? line + "\n" : "");
  }
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(Diagnostics, PrefixGoesAheadOfTheCode) {
  // The prefix is asked for through a callback and set off by a tab, as the code is from the text.
  sink.GetPrefix = [] { return std::string("12:00"); };
  LogMessage(&sink, 13, "mark");
  EXPECT_EQ(Posted(), std::vector<std::string>{"13 12:00\tma\tmark"});
  EXPECT_EQ(Logged(), "12:00\tma\tmark\n");
}

// Five of the six calls have a kind that the table lets through. The second and fourth are dropped
// as repeats of "same"; after "next" has been accepted, "same" counts as new again. That leaves
// three log lines.
TEST_F(Diagnostics, ATextEqualToTheLastAcceptedIsDroppedWhateverItsKind) {
  LogMessage(&sink, 12, "same");
  LogMessage(&sink, 13, "same");
  LogMessage(&sink, 1, "other");  // not accepted: the last accepted stays "same"
  LogMessage(&sink, 13, "same");
  LogMessage(&sink, 13, "next");
  LogMessage(&sink, 13, "same");
  EXPECT_EQ(Logged(), "co\tsame\nma\tnext\nma\tsame\n");
}

TEST_F(Diagnostics, The65thPostReusesSlot0) {
  RingIndex = 0;
  for (int i = 1; i <= 65; ++i)
    PostToSink(sink, 11, "line " + std::to_string(i));
  EXPECT_EQ(RingIndex, 1);
  EXPECT_EQ(MessageRing[0], "line 65");
  EXPECT_EQ(MessageRing[63], "line 64");
  QCoreApplication::sendPostedEvents(&window, SinkMessage::kType);
  ASSERT_EQ(window.got.size(), 65u);
  EXPECT_EQ(window.got[63].slot, 63);
  EXPECT_EQ(window.got[64].slot, 0);
}

// The first failure shows the box and sets LogFailed; the second and third calls show none. Only
// "third" reaches the window, because kind 12 is not posted even when logging works.
TEST_F(Diagnostics, ALogFileThatCannotBeWrittenIsToldOnceThenPostingGoesOn) {
  sink.LogFileName = dir_.filePath("missing.log").toStdString();
  LogMessage(&sink, 12, "first");
  LogMessage(&sink, 12, "second");
  LogMessage(&sink, 13, "third");
  EXPECT_EQ(boxes.Texts(),
            std::vector<std::string>{"Can't write log file " + sink.LogFileName + "!"});
  EXPECT_TRUE(sink.LogFailed);
  EXPECT_EQ(Posted(), std::vector<std::string>{"13 ma\tthird"});
  EXPECT_FALSE(std::ifstream(sink.LogFileName).good()) << "the log file is never created";
}

TEST_F(Diagnostics, NoSinkNothingHappens) {
  LogMessage(nullptr, 13, "x");
  EXPECT_TRUE(boxes.Shown().empty());
}

// The link's own reports (kinds 1 and 2) stop at the table even with a sink.
class LinkReports : public LinkFixture {};

// Three reports are made: an error, a debug line and the failed open, whose message box is
// answered with mrAbort. LastText must stay untouched, since a text refused by the table may not
// count as the last accepted one and hide a later equal text.
TEST_F(LinkReports, StopAtTheTableEvenWithASink) {
  const std::string logName = "sink.log";
  std::ofstream(logName).flush();
  SinkWindow window;
  TDiagnosticsSink sink{&window, true, false, logName, "", nullptr};
  ScriptedMessageBoxes boxes;
  boxes.Answer(mrAbort);
  TCom485& link = *NewLink();
  link.SetErrorSink(&sink);
  link.ReportError("error");
  link.ReportDebug("debug");
  link.OpenPort();  // fails: no device for port 3, and ShowErrors is on
  QCoreApplication::sendPostedEvents(&window, SinkMessage::kType);
  EXPECT_TRUE(window.got.empty());
  EXPECT_EQ(sink.LastText, "");
  std::ifstream in(logName);
  EXPECT_EQ(in.peek(), std::ifstream::traits_type::eof());
}

}  // namespace
