// The frame gap a window frames a port's reads with: the line's on a local
// port, longer on a network port (a full packet of the server still joins its
// frame), and the user's on either when set.
#include "received/framegap.h"

#include <gtest/gtest.h>

#include "received/frameindex.h"

namespace {

TEST(PortFrameGap, TheLinesOnALocalPortLongerOnANetworkPortAndTheUsersOnEither) {
  struct Case {
    int baud;
    double userMs;
    bool timingExact;
    int64_t us;
  };
  const Case cases[] = {
      {9600, 0, true, 4010},           // 3.5 characters of 11 bits
      {115200, 0, true, 1750},         // 1.75 ms above 19200 baud
      {115200, 0, false, 9750},        // and 8 ms
      {921600, 0, false, 9750},        // the same
      {0, 0, false, 9750},             // a rate not known yet
      {9600, 0, false, 33312},         // half of 64 bytes of 1041 us
      {19200, 0, false, 16640},        // of 520 us
      {4800, 0, false, 66656},         // of 2083 us
      {1200, 0, false, 266656},        // of 8333 us
      {38400, 0, false, 9750},         // the line's gap and 8 ms is longer
      {115200, 2.5, false, 2500},      // the user's wins
      {9600, 30, true, 30000},         // on either
      {9600, 0.0004, false, 1},        // bounded as FrameGapFor bounds it
      {9600, 1e9, false, 60'000'000},  // to the longest one can set
  };
  for (const Case& c : cases)
    EXPECT_EQ(PortFrameGap(c.baud, c.userMs, c.timingExact).count(), c.us)
        << c.baud << " baud, user " << c.userMs << " ms, exact " << c.timingExact;
  // The next read of a full packet, its line time and the longest read latency later, joins.
  for (const int baud : {1200, 9600, 19200, 38400, 115200})
    EXPECT_GE(LatestJoin(NetworkFrameGap(baud)),
              ByteTimeFor(baud) * int64_t(kServerPacketBytes) + kLongestReadLatency)
        << baud;
}

}  // namespace
