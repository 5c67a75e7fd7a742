/*
 * Formats a frame's time and gap in fixed widths, so that the rows behind them line up.
 */
#include "received/framestamp.h"

#include <cstdio>
#include <ctime>

std::string FrameTimeText(const Frame& frame) {
  using namespace std::chrono;
  // Rounded down, also before 1970: the second and the milliseconds into it.
  const auto sinceEpoch = floor<milliseconds>(frame.wall.time_since_epoch());
  // One millisecond before 1970 is second -1 and 999 ms; truncating would give a negative
  // remainder.
  const auto second = floor<seconds>(sinceEpoch);
  const std::time_t time = std::time_t(second.count());
  std::tm local{};
  localtime_r(&time, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                int((sinceEpoch - second).count()));
  return text;
}

std::string FrameGapText(const Frame& frame) {
  if (!frame.gap) return std::string(13, ' ');
  const double ms = double(frame.gap->count()) / 1000.0;
  char text[48];
  // 99999.999 is the longest value that fits the 9 characters. Above it, the loop tries fewer
  // decimals until the text is 13 long: 1234567 s comes out as 1234567.0.
  if (ms < 100000) {
    std::snprintf(text, sizeof text, "+%9.3f ms", ms);
    return text;
  }
  // Seconds in 9 characters: fewer decimals as they grow, then an exponent.
  for (int decimals = 3; decimals >= 0; --decimals)
    if (std::snprintf(text, sizeof text, "+%9.*f s ", decimals, ms / 1000) == 13) return text;
  std::snprintf(text, sizeof text, "+%9.3e s ", ms / 1000);
  return text;
}

std::string FrameStampText(const Frame& frame) {
  return FrameTimeText(frame) + ' ' + FrameGapText(frame) + ' ';
}
