// The echo check on the virtual bus: the link on node 3 of a running
// rs485bus hears its own bytes back, as on a half-duplex line, with the
// faults the bus injects.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "busprocess.h"
#include "linkfixture.h"

namespace {

using Strings = std::vector<std::string>;

class EchoOnTheBus : public LinkFixture {};

TEST_F(EchoOnTheBus, MatchStrayByteAndMissingEcho) {
  struct Case {
    const char* name;
    Strings busOptions;
    Strings reads;
    Strings errors;
    int baud = 9600;  // of the link and the bus
  } const cases[] = {
      {"echo matches", {}, {"Com485-3:Read : 41 42 "}, {}},
      // The stray byte is dropped and one more byte read: no error.
      {"stray byte ahead of the echo",
       {"--stray", "55"},
       {"Com485-3:Read : 55 41 ", "Com485-3:Read : 42 "},
       {}},
      {"second byte lost",
       {"--drop-every", "2"},
       {"Com485-3:Read : 41 "},
       {"Com485-3:Wait 2 got 1:41 ", "Com485-3:Send waiting: 41 42  got: 41 "}},
      // 200 ms a byte: the echo's bytes are further apart than 100 ms.
      {"echo at 50 baud", {}, {"Com485-3:Read : 41 42 "}, {}, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    BusProcess bus;
    Strings args{"--dir",  dir.path().toStdString(), "--nodes", "3,4",
                 "--baud", std::to_string(c.baud)};
    args.insert(args.end(), c.busOptions.begin(), c.busOptions.end());
    ASSERT_TRUE(bus.Start(RS485BUS_PATH, args)) << "the bus did not get ready";
    MapPort(3, bus.Link(3));
    TCom485& link = *NewLink();
    link.SetBaud(c.baud);
    ASSERT_TRUE(link.OpenPort());
    link.CBWaitSame->SetState(cbChecked);
    ClearRecords();

    EXPECT_TRUE(link.Send("AB"));
    Strings debugs{"Com485-3:Write: 41 42 "};
    debugs.insert(debugs.end(), c.reads.begin(), c.reads.end());
    EXPECT_EQ(debugs_, debugs);
    EXPECT_EQ(errors_, c.errors);
    EXPECT_EQ(link.InCount(), 0) << "the echo is consumed";
    DestroyLinks();
  }
}

}  // namespace
