#include "platform/forms/inifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/forms/asciitext.h"
#include "platform/forms/settingslocation.h"

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// One line of the file: its text without the line break, and the break itself.
struct Line {
  std::string text;
  std::string eol;
};

std::vector<Line> SplitLines(const std::string& content) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < content.size()) {
    const size_t nl = content.find('\n', pos);
    if (nl == std::string::npos) {
      lines.push_back({content.substr(pos), ""});
      break;
    }
    size_t end = nl;
    if (end > pos && content[end - 1] == '\r') --end;
    lines.push_back({content.substr(pos, end - pos), content.substr(end, nl + 1 - end)});
    pos = nl + 1;
  }
  return lines;
}

// The section name when the line is a header.
std::optional<std::string_view> SectionOf(std::string_view text) {
  const auto t = Trim(text);
  if (t.empty() || t.front() != '[') return std::nullopt;
  auto name = t.substr(1);
  return Trim(name.substr(0, name.find(']')));
}

bool IsComment(std::string_view text) {
  const auto t = Trim(text);
  return !t.empty() && (t.front() == ';' || t.front() == '#');
}

// The position of '=' when the line is an entry for key.
std::optional<size_t> EntryOf(std::string_view text, std::string_view key) {
  if (IsComment(text) || SectionOf(text)) return std::nullopt;
  const auto eq = text.find('=');
  if (eq == std::string_view::npos || !SameText(Trim(text.substr(0, eq)), key)) return std::nullopt;
  return eq;
}

struct Found {
  std::optional<size_t> header;  // index of the section's header line
  size_t end = 0;                // index after the section's last line
  std::optional<size_t> entry;   // index of the key's line
};

Found Find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Found f;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionOf(lines[i].text);
    if (!f.header) {
      if (name && SameText(*name, section)) f.header = i;
      continue;
    }
    if (name) {
      f.end = i;
      return f;
    }
    if (!f.entry && EntryOf(lines[i].text, key)) f.entry = i;
  }
  f.end = lines.size();
  return f;
}

// The file's bytes; empty when the file does not exist, none when it exists
// but cannot be read.
std::optional<std::string> ReadAll(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? std::optional<std::string>("") : std::nullopt;
  std::string data;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buf, size_t(n));
  }
  ::close(fd);
  return data;
}

// The line break the file uses, judged by its first line.
std::string LineBreakOf(const std::vector<Line>& lines) {
  if (!lines.empty() && lines.front().eol == "\r\n") return "\r\n";
  return "\n";
}

// A value or key with a line break in it would add lines of its own: cut it there.
std::string OneLine(const std::string& s) {
  return s.substr(0, s.find_first_of("\r\n"));
}

void Store(std::vector<Line>& lines, const std::string& section, const std::string& key,
           const std::string& value) {
  const std::string eol = LineBreakOf(lines);
  const Found f = Find(lines, section, key);
  if (f.entry) {
    std::string& text = lines[*f.entry].text;
    size_t keep = *EntryOf(text, key) + 1;
    while (keep < text.size() && kBlanks.find(text[keep]) != std::string_view::npos)
      ++keep;
    text = text.substr(0, keep) + value;
    return;
  }
  if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = eol;
  if (!f.header) {
    lines.push_back({"[" + section + "]", eol});
    lines.push_back({key + "=" + value, eol});
    return;
  }
  size_t at = f.end;  // after the section's last non-blank line
  while (at > *f.header + 1 && Trim(lines[at - 1].text).empty())
    --at;
  lines.insert(lines.begin() + at, Line{key + "=" + value, eol});
}

std::string Join(const std::vector<Line>& lines) {
  std::string out;
  for (const auto& l : lines)
    out += l.text + l.eol;
  return out;
}

bool WriteFully(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Writes data to a temporary file beside fileName, flushes it to the disk and
// renames it over fileName, so that the file is either the old or the new one.
bool ReplaceAtomically(const std::string& fileName, const std::string& data) {
  std::string temp = fileName + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  struct stat st {};
  bool ok = true;
  if (::stat(fileName.c_str(), &st) == 0)
    ok = ::fchmod(fd, st.st_mode & 07777) == 0;
  else
    ok = ::fchmod(fd, 0644) == 0;
  ok = ok && WriteFully(fd, data) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), fileName.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

IniWriteError::IniWriteError(const std::string& fileName)
    : std::runtime_error("Unable to write to " + fileName) {}

TIniFile::TIniFile(const std::string& fileName) : fileName_(fileName) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) {
  const auto content = ReadAll(fileName_);
  if (!content) return defaultValue;
  const auto lines = SplitLines(*content);
  const Found f = Find(lines, section, key);
  if (!f.entry) return defaultValue;
  const std::string& text = lines[*f.entry].text;
  return std::string(Trim(std::string_view(text).substr(*EntryOf(text, key) + 1)));
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  if (fileName_.empty() || !CreateUserSettingsFolderFor(fileName_)) throw IniWriteError(fileName_);
  const auto content = ReadAll(fileName_);
  // Never replace a file whose present entries could not be read.
  if (!content) throw IniWriteError(fileName_);
  auto lines = SplitLines(*content);
  Store(lines, OneLine(section), OneLine(key), OneLine(value));
  if (!ReplaceAtomically(fileName_, Join(lines))) throw IniWriteError(fileName_);
}
