/*
 * Picks the quiet time that splits a port's reads into frames.
 */
#include "received/framegap.h"

#include <algorithm>

#include "received/frameindex.h"

using std::chrono::microseconds;

namespace {

constexpr microseconds kBeyondLineGap(8000);

}  // namespace

microseconds NetworkFrameGap(int baud) {
  // At 9600 baud this is 32 * 1041 = 33312 us and beats 4010 + 8000; at 115200 baud 2752 loses to
  // 9750.
  const microseconds halfAPacket = ByteTimeFor(baud) * int64_t(kServerPacketBytes / 2);
  return std::max(FrameGapFor(baud, 0) + kBeyondLineGap, halfAPacket);
}

microseconds PortFrameGap(int baud, double userMs, bool timingExact) {
  if (userMs > 0 || timingExact) return FrameGapFor(baud, userMs);
  return NetworkFrameGap(baud);
}
