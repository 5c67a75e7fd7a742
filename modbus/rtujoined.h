#pragma once
// Frames joined on arrival. A pty, a network server or a USB adapter's
// latency timer can hand over two frames in one batch, with no quiet time
// between them as they are read: they read as one frame whose CRC fails. When
// its bytes are two or more Modbus RTU frames back to back, each ending with
// a valid CRC and laid out as a request or a reply of a function known here,
// they are taken as those frames; the gap between them is unknown.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "modbus/rtumonitor.h"

// The most bytes split into frames joined on arrival: four of the largest frames.
inline constexpr size_t kRtuMaximumJoined = 4 * kRtuMaximumFrame;

// The sizes of the frames `bytes` are, in order; empty when their CRC holds,
// when they are more than kRtuMaximumJoined, or when they are no such frames.
std::vector<size_t> SplitJoinedRtuFrames(std::string_view bytes);

// The line of frames joined on arrival: the line of each part (RtuLineOf),
// joined by " ‖ joined on arrival, gap unknown: ".
std::string RtuJoinedLine(std::string_view bytes, const std::vector<RtuPart>& parts);
