#pragma once
// A terminal window's view options, kept in the INI file in the section
// "<window name>-View": Frames (0/1), FrameGapMs (0: automatic from the baud
// rate), Timestamps (0/1) and Encoding (Latin-1 or UTF-8). All off by default.

#include <string>

#include "views/bytetext.h"

class TIniFile;

struct ViewSettings {
  bool frames = false;
  double frameGapMs = 0;
  bool timestamps = false;  // shown on frame rows, so only with frames
  TextEncoding encoding = TextEncoding::Latin1;

  bool operator==(const ViewSettings&) const = default;
  bool ShowsStamps() const { return frames && timestamps; }

  static std::string Section(const std::string& windowName) { return windowName + "-View"; }
  // Values that are missing or cannot be read keep their defaults; a set
  // gap is taken to the microsecond (at least 1 us), as Store writes it.
  static ViewSettings Load(TIniFile& ini, const std::string& section);
  // Writes every key; throws IniWriteError when the file cannot be written.
  void Store(TIniFile& ini, const std::string& section) const;
};

const char* EncodingName(TextEncoding encoding);
