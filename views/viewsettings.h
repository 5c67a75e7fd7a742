#pragma once
// A terminal window's view options, kept in the INI file in the section
// "<window name>-View": Frames (0/1), FrameGapMs (0: automatic from the baud
// rate), Timestamps (0/1), Encoding (Latin-1 or UTF-8), Echo (0/1: Show Own
// Echo) and HistoryMB (the most received bytes the views hold, in MiB; 0:
// automatic, a quarter of the machine's memory and at most 4096). All off or
// automatic by default.

#include <string>

#include "views/bytetext.h"

class TIniFile;

struct ViewSettings {
  bool frames = false;
  double frameGapMs = 0;
  bool timestamps = false;  // shown on frame rows, so only with frames
  TextEncoding encoding = TextEncoding::Latin1;
  bool echo =
      false;  // the link's own echo, which its echo check read, shown in a colour of its own
  double historyMB = 0;

  bool operator==(const ViewSettings&) const = default;
  bool ShowsStamps() const { return frames && timestamps; }
  // The history limit in bytes: at least one chunk of the byte store.
  size_t HistoryBytes() const;

  static std::string Section(const std::string& windowName) { return windowName + "-View"; }
  // Values that are missing or cannot be read keep their defaults; a set
  // gap is taken to the microsecond (at least 1 us), as Store writes it.
  static ViewSettings Load(TIniFile& ini, const std::string& section);
  // Writes every key; throws IniWriteError when the file cannot be written.
  void Store(TIniFile& ini, const std::string& section) const;
};

const char* EncodingName(TextEncoding encoding);
