// Telling the echo of an own send by its bytes and by when it started.
#include "received/ownecho.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
using std::chrono::microseconds;
using Clock = OwnEcho::Clock;

Clock::time_point T(int64_t us) {
  return Clock::time_point(microseconds(1'000'000 + us));
}

constexpr microseconds kByte(1042);  // 9600 baud
constexpr microseconds kGap(4011);   // 3.5 characters at 9600 baud

TEST(OwnEcho, IsTheSentBytesStartingWhileOnTheLineOrWithinAFrameGapAfterTakenOnce) {
  const std::string sent = "\x11\x06\x00\x02\x04\xD2\x2B\x9E"s;  // 8 bytes: on the line 0..8336 us
  struct Case {
    const char* rule;
    std::string heard;
    int64_t startUs;
    bool echo;
    bool stillAwaited;
  };
  const Case cases[] = {
      {"starts with the send", sent, 0, true, false},
      {"starts while the bytes are on the line (a late read)", sent, 5000, true, false},
      {"starts within the frame gap after", sent, 8336 + 4011, true, false},
      {"starts after the frame gap: another's frame", sent, 8336 + 4012, false, false},
      {"other bytes in time: the echo may still come", "\x11\x06", 100, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    OwnEcho echo;
    // A write that returned at once: the bytes leave over their line time.
    echo.Sent(sent, T(0), T(50), kByte, kGap);
    EXPECT_EQ(echo.Take(c.heard, T(c.startUs)), c.echo);
    EXPECT_EQ(echo.Awaited(), c.stillAwaited);
  }

  // Taken once: the same bytes again, a request repeated, are not the echo.
  OwnEcho echo;
  echo.Sent(sent, T(0), T(50), kByte, kGap);
  EXPECT_TRUE(echo.Take(sent, T(200)));
  EXPECT_FALSE(echo.Take(sent, T(300)));

  // A send that waited for the transmitter ended when its bytes had left.
  echo.Sent(sent, T(0), T(20'000), kByte, kGap);
  EXPECT_TRUE(echo.Take(sent, T(20'000 + 4011)));
}

TEST(OwnEcho, APieceSentLaterContinuesTheEchoOfTheFirst) {
  OwnEcho echo;
  echo.Sent("\x11\x03\x02", T(0), T(10), kByte, kGap);
  echo.Continued("\x00\x07\xF9\x86"s, T(5600), T(5610), kByte, kGap);
  EXPECT_FALSE(echo.Take("\x11\x03\x02", T(0)));
  EXPECT_TRUE(echo.Take("\x11\x03\x02\x00\x07\xF9\x86"s, T(0)));
  // Nothing awaited: a piece starts an echo of its own.
  echo.Continued("\x11", T(50'000), T(50'010), kByte, kGap);
  EXPECT_TRUE(echo.Take("\x11", T(50'100)));
}

}  // namespace
