// The transmit sequence. DTR, RTS and the thread priority cannot be seen on a
// pty, so these tests run the link on the recording stand-ins (the port
// forwards to a real pty and logs each call; the lines and the priority are
// only logged) and check the order of the steps. The pty's peer echoes what
// was written, as a half-duplex bus does.
#include <gtest/gtest.h>

#include <cerrno>

#include "linkfixture.h"
#include "serial_pty.h"

namespace {

using Strings = std::vector<std::string>;

class Transmit : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    MapPort(3, pty.path());
    Record();
    link = NewLink();
    ASSERT_TRUE(link->OpenPort());
    recorded_->OnWrite = [this](std::string_view bytes) { pty.Send(bytes); };
    ClearRecords();
  }

  // The option boxes of the link, by the step they control.
  TkCheckBox* Option(char code) const {
    switch (code) {
      case 'D':
        return link->CBSetDTR;
      case 'R':
        return link->CBSetRTS;
      case 'd':
        return link->CBClearDTR;
      case 'r':
        return link->CBClearRTS;
      case 'P':
        return link->CBSetPrio;
      case 'T':
        return link->CBWaitTXEmpty;
      default:
        return link->CBWaitSame;  // 'E'
    }
  }
  // Ticks the boxes named by codes, unticks the others; 'g' before a code grays it.
  void SetOptions(const std::string& codes) {
    for (char code : std::string("DRdrPTE"))
      Option(code)->SetState(cbUnchecked);
    for (std::size_t i = 0; i < codes.size(); ++i) {
      if (codes[i] == 'g')
        Option(codes[++i])->SetState(cbGrayed);
      else
        Option(codes[i])->SetState(cbChecked);
    }
  }

  PtyPair pty;
  TCom485* link = nullptr;
};

TEST_F(Transmit, OptionsWrapTheWriteInOrder) {
  struct Case {
    const char* options;
    Strings calls;
  } const cases[] = {
      {"", {"purge output", "write 41 42 "}},
      {"gDgRgdgrgPgTgE", {"purge output", "write 41 42 "}},
      {"Dd", {"DTR high", "purge output", "write 41 42 ", "DTR low"}},
      {"R", {"RTS high", "purge output", "write 41 42 "}},
      {"dr", {"purge output", "write 41 42 ", "DTR low", "RTS low"}},
      {"PT",
       {"priority saved", "purge output", "priority raised", "write 41 42 ", "wait TX empty",
        "priority restored"}},
      {"E", {"purge output", "write 41 42 ", "read 41 42 "}},
      {"DRdrPTE",
       {"DTR high", "RTS high", "priority saved", "purge output", "priority raised", "write 41 42 ",
        "wait TX empty", "read 41 42 ", "DTR low", "RTS low", "priority restored"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("options ") + c.options);
    SetOptions(c.options);
    calls_.clear();
    debugs_.clear();
    EXPECT_TRUE(link->Send("AB"));
    EXPECT_EQ(calls_, c.calls);
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    EXPECT_EQ(debugs_.front(), "Com485-3:Write: 41 42 ");
    link->PurgePort();
  }
}

// Each option is read when its step comes: boxes changed during the write
// act on the steps after it.
TEST_F(Transmit, OptionsAreReadWhenTheirStepComes) {
  struct Case {
    const char* name;
    const char* before;
    const char* duringWrite;
    Strings after;
  } const cases[] = {
      {"DTR dropped though off at the start", "", "d", {"DTR low"}},
      {"echo checked though off at the start", "", "E", {"read 41 42 "}},
      {"priority not restored once its box is off", "P", "", {}},
      // The remembered priority is given back only when one was remembered.
      {"priority turned on late is not restored", "", "P", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetOptions(c.before);
    const std::string during = c.duringWrite;
    recorded_->OnWrite = [&](std::string_view bytes) {
      pty.Send(bytes);
      SetOptions(during);
    };
    calls_.clear();
    EXPECT_TRUE(link->Send("AB"));
    const auto write = std::find(calls_.begin(), calls_.end(), "write 41 42 ");
    ASSERT_NE(write, calls_.end());
    EXPECT_EQ(Strings(write + 1, calls_.end()), c.after);
    link->PurgePort();
  }
}

// Stray bytes ahead of the echo are dropped while what is left begins the
// sent bytes; only the first such candidate is read on.
TEST_F(Transmit, EchoCheckResynchronisesOnTheFirstCandidateOnly) {
  struct Case {
    const char* sent;
    const char* echo;
    Strings reads;
    Strings errors;
    bool showErrors = true;
  } const cases[] = {
      {"AB", "AB", {"read 41 42 "}, {}},
      {"A", "B", {"read 42 "}, {"Com485-3:Send waiting: 41  got: 42 "}},
      {"AB", "XAB", {"read 58 41 ", "read 42 "}, {}},
      {"ABCD", "XYABCD", {"read 58 59 41 42 ", "read 43 44 "}, {}},
      {"AB", "XAC", {"read 58 41 ", "read 43 "}, {"Com485-3:Send waiting: 41 42  got: 41 43 "}},
      {"AB", "XY", {"read 58 59 "}, {"Com485-3:Send waiting: 41 42  got: 58 59 "}},
      {"AB", "XY", {"read 58 59 "}, {}, false},
  };
  SetOptions("E");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sent) + " echoed as " + c.echo);
    const std::string echo = c.echo;
    link->SetShowErrors(c.showErrors);
    recorded_->OnWrite = [&](std::string_view) { pty.Send(echo); };
    calls_.clear();
    errors_.clear();
    EXPECT_TRUE(link->Send(c.sent));
    EXPECT_EQ(Strings(calls_.begin() + 2, calls_.end()), c.reads);
    EXPECT_EQ(errors_, c.errors);
    EXPECT_EQ(link->InCount(), 0);
  }
}

// The peer stops taking bytes after the purge: the write times out on the
// real port, and the system's last error of the write is kept until the
// port is opened again.
TEST_F(Transmit, ShortWriteIsReportedAndTheSequenceGoesOn) {
  SetOptions("DdPT");
  link->SetShowErrors(false);  // reported whatever ShowErrors is
  recorded_->OnWrite = nullptr;
  recorded_->OnPurge = [this] { pty.Fill(); };
  EXPECT_FALSE(link->Send("AB"));
  EXPECT_EQ(calls_, (Strings{"DTR high", "priority saved", "purge output", "priority raised",
                             "write 41 42 ", "wait TX empty", "DTR low", "priority restored"}));
  EXPECT_EQ(errors_, Strings{"Com485-3:Tried to write 2, could write 0:"});
  EXPECT_EQ(link->LastError(), unsigned(EAGAIN)) << "the write found no room";

  recorded_->OnPurge = nullptr;
  EXPECT_TRUE(link->Send("C"));
  EXPECT_EQ(link->LastError(), unsigned(EAGAIN)) << "a whole write leaves it";
  ASSERT_TRUE(link->OpenPort());
  EXPECT_EQ(link->LastError(), 0u) << "a port opened again has no error pending";
}

TEST_F(Transmit, EmptySendWritesNothingAndItsEchoMatches) {
  SetOptions("TE");
  EXPECT_TRUE(link->Send(""));
  EXPECT_EQ(calls_, (Strings{"purge output", "write ", "wait TX empty", "read "}));
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// 255 bytes go whole; a longer text would go out cut, a frame without its
// end: it is refused and said, and nothing touches the line.
TEST_F(Transmit, MoreThan255BytesAreRefusedWholeAndSaid) {
  SetOptions("DdE");
  link->SetShowErrors(false);  // reported whatever ShowErrors is
  const std::string most(255, 'x');
  EXPECT_TRUE(link->Send(most));
  EXPECT_EQ(pty.Receive(255), most);
  EXPECT_TRUE(errors_.empty()) << errors_.front();

  calls_.clear();
  EXPECT_FALSE(link->Send(most + "y"));
  EXPECT_TRUE(calls_.empty()) << calls_.front();
  EXPECT_EQ(errors_, Strings{"Com485-3:Cannot send 256 bytes, at most 255 -- nothing sent"});
  EXPECT_EQ(pty.Receive(1, 300), "");
}

TEST_F(Transmit, ASendDuringASendIsRefusedAndTheFirstGoesOn) {
  SetOptions("DdE");
  link->SetShowErrors(false);  // reported whatever ShowErrors is
  bool nested = true;
  recorded_->OnWrite = [&](std::string_view bytes) {
    pty.Send(bytes);
    nested = link->Send("C");
  };
  EXPECT_TRUE(link->Send("AB"));
  EXPECT_FALSE(nested);
  EXPECT_EQ(errors_, Strings{"Com485-3:Already writing! -- operation aborted"});
  EXPECT_EQ(calls_,
            (Strings{"DTR high", "purge output", "write 41 42 ", "read 41 42 ", "DTR low"}));
  EXPECT_EQ(pty.Receive(2), "AB");
}

TEST_F(Transmit, AReceiveDuringAReceiveGetsNothing) {
  for (bool showErrors : {true, false}) {
    SCOPED_TRACE(showErrors);
    link->SetShowErrors(showErrors);
    std::string inner = "x";
    // While the read reports (as a nested event loop could run), it is still running.
    OnReport = [&] {
      OnReport = nullptr;
      link->Receive(1, inner);
    };
    pty.Send("Z");
    WaitForInCount(*link, 1);
    ClearRecords();
    std::string outer;
    link->Receive(1, outer);
    EXPECT_EQ(outer, "Z");
    EXPECT_EQ(inner, "");
    EXPECT_EQ(errors_,
              showErrors ? Strings{"Com485-3:Port is in use -- operation aborted"} : Strings{});
  }
}

// Bytes that arrived before a send are not purged: they reach the window as
// they came, and the echo check reads only what comes after the write. The
// window gets the echo too, marked as read by the echo check.
TEST_F(Transmit, BytesWaitingBeforeASendReachTheWindowAndTheEchoCheckReadsOnlyAfterThem) {
  for (const char* options : {"", "E"}) {
    SCOPED_TRACE(std::string("options ") + options);
    SetOptions(options);
    pty.Send("junk");
    ASSERT_EQ(WaitForInCount(*link, 4), 4);
    ASSERT_TRUE(link->Send("AB"));
    EXPECT_EQ(pty.Receive(2), "AB");
    EXPECT_EQ(link->Traffic().echoErrors, 0u);
    ASSERT_EQ(WaitForInCount(*link, 2), 2 - 2 * (options[0] == 'E'));
    std::string got;
    std::vector<ReadMark> marks;
    for (const ReceivedPiece& piece : link->TakeReceived()) {
      got += piece.bytes;
      marks.resize(got.size(), piece.mark);
    }
    EXPECT_EQ(got, "junkAB");
    const ReadMark echo = options[0] == 'E' ? ReadMark::Echo : ReadMark::Wire;
    EXPECT_EQ(marks, (std::vector<ReadMark>{ReadMark::Wire, ReadMark::Wire, ReadMark::Wire,
                                            ReadMark::Wire, echo, echo}));
  }
}

TEST_F(Transmit, SendOnAClosedLinkIsSilent) {
  link->ClosePort();
  calls_.clear();
  EXPECT_FALSE(link->Send("AB"));
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(errors_.empty() && debugs_.empty());
}

}  // namespace
