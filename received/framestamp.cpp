#include "received/framestamp.h"

#include <cstdio>
#include <ctime>

std::string FrameTimeText(const Frame& frame) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<milliseconds>(frame.wall.time_since_epoch()).count();
  const std::time_t seconds = std::time_t(sinceEpoch / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                int(sinceEpoch % 1000));
  return text;
}

std::string FrameGapText(const Frame& frame) {
  if (!frame.gap) return std::string(13, ' ');
  const double ms = double(frame.gap->count()) / 1000.0;
  char text[48];
  if (ms < 100000)
    std::snprintf(text, sizeof text, "+%9.3f ms", ms);
  else
    std::snprintf(text, sizeof text, "+%9.3f s ", ms / 1000);
  return text;
}

std::string FrameStampText(const Frame& frame) {
  return FrameTimeText(frame) + ' ' + FrameGapText(frame) + ' ';
}
