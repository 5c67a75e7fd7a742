/*
 * Reads the timeline window's settings from the INI file and writes them back. Load starts from
 * the defaults in the struct and replaces them with what it can read; Store writes the same keys
 * in the form Load parses, so the two must change together. Split serves both the geometry and the
 * list of hidden lanes.
 */
#include "timeline/timelinesettings.h"

#include <sstream>
#include <vector>

#include "kinicomp/ininumber.h"
#include "platform/forms/inifile.h"

namespace {

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, ',');)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

std::optional<QRect> GeometryFrom(const std::string& text) {
  const std::vector<std::string> parts = Split(text);
  if (parts.size() != 4) return std::nullopt;
  int values[4];
  for (int i = 0; i < 4; ++i) {
    try {
      std::size_t used = 0;
      values[i] = std::stoi(parts[std::size_t(i)], &used);
      // stoi stops at the first character that is no digit: "12px" uses 2 of 4 characters and is
      // refused here, not read as 12.
      if (used != parts[std::size_t(i)].size()) return std::nullopt;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  // A window smaller than 100 by 80 counts as unreadable, so the geometry stays unset.
  if (values[2] < 100 || values[3] < 80) return std::nullopt;
  return QRect(values[0], values[1], values[2], values[3]);
}

}  // namespace

TimelineSettings TimelineSettings::Load(TIniFile& ini) {
  TimelineSettings settings;
  settings.geometry = GeometryFrom(ini.ReadString(kSection, "Geometry", ""));
  settings.nsPerPixel = ReadPlainNumber<std::int64_t>(ini, kSection, "NsPerPixel", 1,
                                                      1'000'000'000'000, settings.nsPerPixel);
  // Only "0" turns following off; other text leaves it on.
  settings.follow = ini.ReadString(kSection, "Follow", "1") != "0";
  for (const std::string& lane : Split(ini.ReadString(kSection, "HiddenLanes", "")))
    settings.hiddenLanes.insert(lane);
  return settings;
}

void TimelineSettings::Store(TIniFile& ini) const {
  std::string hidden;
  for (const std::string& lane : hiddenLanes)
    hidden += (hidden.empty() ? "" : ",") + lane;
  std::vector<std::pair<std::string, std::string>> entries = {
      {"NsPerPixel", std::to_string(nsPerPixel)},
      {"Follow", follow ? "1" : "0"},
      {"HiddenLanes", hidden}};
  if (geometry)
    entries.push_back({"Geometry", std::to_string(geometry->x()) + "," +
                                       std::to_string(geometry->y()) + "," +
                                       std::to_string(geometry->width()) + "," +
                                       std::to_string(geometry->height())});
  ini.WriteStrings(kSection, entries);
}
