#pragma once
// The timeline window's settings, in section [Timeline] of the INI file:
// Geometry=left,top,width,height; NsPerPixel= the zoom (1 to 10^12, 10^6 by
// default: a millisecond a pixel); Follow=1|0 (the view follows the newest);
// HiddenLanes= the names of the windows whose lanes are hidden, comma
// separated. A value that cannot be read keeps its default.

#include <QRect>
#include <optional>
#include <set>
#include <string>

class TIniFile;

struct TimelineSettings {
  static constexpr const char* kSection = "Timeline";
  std::optional<QRect> geometry;
  std::int64_t nsPerPixel = 1'000'000;
  bool follow = true;
  std::set<std::string> hiddenLanes;

  bool operator==(const TimelineSettings&) const = default;
  static TimelineSettings Load(TIniFile& ini);
  // Throws IniWriteError when the file cannot be written.
  void Store(TIniFile& ini) const;
};
