#pragma once
// The frame gap a window frames its port's reads with. On a local port the
// line's own (FrameGapFor). On a port across a network the reads arrive as
// the server sent them: ser2net holds bytes until the line has been quiet for
// two characters (at least 1 ms) or it has 64 of them, so a frame can come
// in several packets, spaced by the server's timers and both computers'
// scheduling as well as by the line. The automatic gap there is long enough
// that such packets still make one frame; frames closer than it on the line
// are joined.

#include <chrono>
#include <cstddef>

// The most bytes ser2net sends in one packet (its default dev-to-net-bufsize).
inline constexpr size_t kServerPacketBytes = 64;
// The automatic frame gap of a port across a network at `baud`, the longer of
// - the line's gap (FrameGapFor) and 8 ms: through ser2net the packets of one
//   frame arrived up to about 8 ms apart beyond their bytes' line time;
// - half a full packet's line time: a full packet's next read comes that line
//   time and a few ms after it, and a read joins its frame until LatestJoin
//   (two gaps and the longest read latency) after the one before.
// Measured by bench/network/network_gap_bench.
std::chrono::microseconds NetworkFrameGap(int baud);
// The frame gap of a port at `baud`: the user's `userMs` when above 0 (as
// FrameGapFor bounds it), else the automatic one, NetworkFrameGap where the
// port's timing is not exact (a network port).
std::chrono::microseconds PortFrameGap(int baud, double userMs, bool timingExact);
