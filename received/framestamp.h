#pragma once
// A frame's arrival and gap as text: "hh:mm:ss.mmm" in local time and
// "+12.345 ms" (the stamps are taken to the microsecond).

#include <string>

#include "received/frameindex.h"

std::string FrameTimeText(const Frame& frame);
// "+12.345 ms", right-aligned in 13 characters ("+123.456 s" from 100 s on,
// with fewer decimals from 100000 s on); blanks for the first frame, which
// has no gap.
std::string FrameGapText(const Frame& frame);
// Time, blank, gap, blank: the row prefix of a frame.
std::string FrameStampText(const Frame& frame);
