#pragma once
// How a reply goes onto the line: pieces of bytes, each after a delay. The
// first delay counts from the moment the request's frame ended (3.5
// characters of silence after its last byte: when the window learns that it
// ended), each later one from the moment the piece before it has left the
// line. An empty plan sends nothing. No piece is longer than the link sends
// at once (kShortStringMax) when the reply is not.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "device/fault.h"

struct ReplyPiece {
  std::chrono::microseconds delay{0};
  std::string bytes;

  bool operator==(const ReplyPiece&) const = default;
};
using ReplyPlan = std::vector<ReplyPiece>;

struct ReplyTiming {
  std::chrono::milliseconds delay{0};    // before every reply
  std::chrono::milliseconds late{1500};  // before a late one, instead of `delay`
  int baud = 9600;                       // sets the silence inside a split reply
};

// The byte a noise fault sends ahead of the reply: what a short glitch on an
// idle line reads as.
inline constexpr char kNoiseByte = char(0xFF);

// The plan for sending `reply` (CRC included where it has one) to `request`
// with `fault` done to it: crc inverts the last two bytes; noreply plans
// nothing; late waits `timing.late`; split sends the reply in two halves with
// 2.5 characters of silence between them (more than the 1.5 a frame may hold,
// less than the 3.5 that end it); noise sends kNoiseByte just before it (in
// the same piece, or in one of its own when the reply alone fills a piece);
// exception:N sends exception N to the request instead; address puts the next
// address (247 wraps to 1) in the first byte and, when the reply ended in its
// CRC, a CRC that fits.
ReplyPlan PlanReply(std::string_view request, std::string_view reply, const Fault& fault,
                    const ReplyTiming& timing);
