#pragma once
// The frame gap a window frames its port's reads with. On a local port the
// line's own (FrameGapFor). On a port across a network the reads arrive as
// the server sent them: it holds bytes until the line has been quiet for a
// while (ser2net: two characters, at least 1 ms) and sends what it held, so
// one frame can come in several packets whose spacing follows the server's
// timers and both computers' scheduling, not the line. The automatic gap
// there is long enough that such packets still make one frame.

#include <chrono>

// The automatic frame gap of a port across a network at `baud`.
std::chrono::microseconds NetworkFrameGap(int baud);
// The frame gap of a port at `baud`: the user's `userMs` when above 0 (as
// FrameGapFor bounds it), else the automatic one, NetworkFrameGap where the
// port's timing is not exact (a network port).
std::chrono::microseconds PortFrameGap(int baud, double userMs, bool timingExact);
