#pragma once
// Received bytes built from timed reads, for tests of framing and of the views.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "received/frameindex.h"
#include "received/receivedbytes.h"

// A read taken `us` microseconds after an arbitrary start.
inline Arrival At(int64_t us) {
  using std::chrono::microseconds;
  return {std::chrono::steady_clock::time_point(microseconds(1'000'000'000 + us)),
          std::chrono::system_clock::time_point(microseconds(1'765'000'000'000'000 + us))};
}

// Bytes received as (microseconds, piece) reads, with frame gap `gapUs`.
struct Received {
  ReceivedBytes bytes;
  Received(int64_t gapUs, std::initializer_list<std::pair<int64_t, std::string>> reads) {
    bytes.SetFrameGap(std::chrono::microseconds(gapUs));
    for (const auto& [us, piece] : reads)
      bytes.Append(piece, At(us));
  }
  std::vector<std::string> FrameBytes() const {
    std::vector<std::string> out;
    FrameIndex::Reader reader(bytes.Frames(), 0);
    Frame frame;
    while (reader.Next(frame))
      out.push_back(bytes.Copy(frame.offset, frame.size));
    return out;
  }
};
