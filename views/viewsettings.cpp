/*
 * Converts view options between INI text and typed values, and works out the history limit in
 * bytes. Load starts from the defaults and replaces what it can read; Store writes the same keys
 * in a form that Load accepts.
 */
#include "views/viewsettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "kinicomp/ininumber.h"
#include "platform/forms/inifile.h"
#include "received/frameindex.h"
#include "received/receivedbytes.h"

#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

namespace {

// Only exactly 0 or 1 counts; other text, such as yes, gives the fallback.
bool ReadFlag(TIniFile& ini, const std::string& section, const char* key, bool fallback) {
  const std::string text = ini.ReadString(section, key, "");
  if (text == "1") return true;
  if (text == "0") return false;
  return fallback;
}

std::string PlainNumberText(double ms) {
  char buffer[32];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, ms, std::chars_format::fixed, 3).ptr;
  // Trailing zeros go first, then a bare point: 2.500 becomes 2.5, and 20.000 becomes 20, since
  // the point stops the trimming before the whole number's own zero.
  std::string text(buffer, end);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

// The machine's memory; 16 GiB where it cannot be asked.
size_t PhysicalMemoryBytes() {
#ifdef _SC_PHYS_PAGES
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 on failure, which would turn into a huge size_t, so both values are checked
  // before the cast.
  if (pages > 0 && pageSize > 0) return size_t(pages) * size_t(pageSize);
#endif
  return size_t{16} << 30;
}

// The gap as the file keeps it, to the microsecond; a set gap is never taken
// for 0 (automatic), so a gap below 1 us counts as 1 us.
double StorableGapMs(double ms) {
  if (ms <= 0) return 0;
  // For example, 1.2346 ms rounds to 1235 us and gives 1.235, while 0.0004 ms rounds to 0 and is
  // raised to 0.001.
  return double(std::max<long long>(1, std::llround(ms * 1000))) / 1000;
}

}  // namespace

size_t ViewSettings::HistoryBytes() const {
  constexpr size_t kMiB = size_t{1} << 20;
  // With 8 GiB of memory the automatic limit is 2 GiB; from 16 GiB upwards it stays at 4 GiB. A
  // set value of 0.5 gives 524288 bytes.
  const size_t bytes = historyMB > 0 ? size_t(historyMB * double(kMiB))
                                     : std::min(PhysicalMemoryBytes() / 4, 4096 * kMiB);
  return std::max(bytes, ReceivedBytes::kChunkBytes);
}

const char* EncodingName(TextEncoding encoding) {
  return encoding == TextEncoding::Utf8 ? "UTF-8" : "Latin-1";
}

ViewSettings ViewSettings::Load(TIniFile& ini, const std::string& section) {
  ViewSettings s;
  s.frames = ReadFlag(ini, section, "Frames", s.frames);
  s.frameGapMs =
      StorableGapMs(ReadPlainNumber(ini, section, "FrameGapMs", 0.0, kMaxUserFrameGapMs, 0.0));
  s.timestamps = ReadFlag(ini, section, "Timestamps", s.timestamps);
  const std::string encoding = ini.ReadString(section, "Encoding", "");
  // Any other text leaves the default, Latin-1.
  if (encoding == "UTF-8" || encoding == "utf-8") s.encoding = TextEncoding::Utf8;
  s.echo = ReadFlag(ini, section, "Echo", s.echo);
  s.historyMB = ReadPlainNumber(ini, section, "HistoryMB", 0.0, 1e7, 0.0);
  return s;
}

void ViewSettings::Store(TIniFile& ini, const std::string& section) const {
  ini.WriteString(section, "Frames", frames ? "1" : "0");
  ini.WriteString(section, "FrameGapMs", PlainNumberText(frameGapMs));
  ini.WriteString(section, "Timestamps", timestamps ? "1" : "0");
  ini.WriteString(section, "Encoding", EncodingName(encoding));
  ini.WriteString(section, "Echo", echo ? "1" : "0");
  ini.WriteString(section, "HistoryMB", PlainNumberText(historyMB));
}
