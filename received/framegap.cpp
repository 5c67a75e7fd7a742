#include "received/framegap.h"

#include <algorithm>

#include "received/frameindex.h"

using std::chrono::microseconds;

namespace {

// Measured through ser2net on 127.0.0.1 (bench/network/network_gap_bench).
constexpr microseconds kNetworkFloor(10'000);

}  // namespace

microseconds NetworkFrameGap(int baud) {
  return std::max(kNetworkFloor, 2 * FrameGapFor(baud, 0));
}

microseconds PortFrameGap(int baud, double userMs, bool timingExact) {
  if (userMs > 0 || timingExact) return FrameGapFor(baud, userMs);
  return NetworkFrameGap(baud);
}
