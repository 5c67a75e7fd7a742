// The frame gap a window frames a port's reads with: the line's on a local
// port, longer by the network's allowance on a network port, and the user's
// on either when set.
#include "received/framegap.h"

#include <gtest/gtest.h>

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
      {9600, 0, false, 38312},         // half of 64 bytes of 1041 us, and 5 ms
      {19200, 0, false, 21640},        // of 520 us
      {38400, 0, false, 13320},        // of 260 us
      {1200, 0, false, 271656},        // of 8333 us
      {115200, 2.5, false, 2500},      // the user's wins
      {9600, 30, true, 30000},         // on either
      {9600, 0.0004, false, 1},        // bounded as FrameGapFor bounds it
      {9600, 1e9, false, 60'000'000},  // to the longest one can set
  };
  for (const Case& c : cases)
    EXPECT_EQ(PortFrameGap(c.baud, c.userMs, c.timingExact).count(), c.us)
        << c.baud << " baud, user " << c.userMs << " ms, exact " << c.timingExact;
  EXPECT_EQ(NetworkFrameGap(19200), PortFrameGap(19200, 0, false));
}

}  // namespace
