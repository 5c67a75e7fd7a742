#include "platform/forms/inifile.h"

#include <optional>
#include <string_view>
#include <vector>

#include "platform/forms/asciitext.h"
#include "platform/forms/atomicfile.h"
#include "platform/forms/filename.h"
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

// The file's lines, and the UTF-8 byte-order mark that an editor may have put
// before the first one, kept as it was.
struct Profile {
  std::string byteOrderMark;
  std::vector<Line> lines;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Lines end at LF, CRLF or a lone CR, so that no value read holds a line
// break: what is read writes back as it was read, and a file with CR line
// breaks reads line by line.
std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < content.size()) {
    const size_t end = content.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.push_back({std::string(content.substr(pos)), ""});
      break;
    }
    const size_t next = content.substr(end, 2) == "\r\n" ? end + 2 : end + 1;
    lines.push_back({std::string(content.substr(pos, end - pos)),
                     std::string(content.substr(end, next - end))});
    pos = next;
  }
  return lines;
}

Profile Parse(std::string_view content) {
  Profile profile;
  if (content.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    profile.byteOrderMark = kByteOrderMark;
    content.remove_prefix(kByteOrderMark.size());
  }
  profile.lines = SplitLines(content);
  return profile;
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

// The line break the file uses, judged by its first line.
std::string LineBreakOf(const std::vector<Line>& lines) {
  if (!lines.empty() && !lines.front().eol.empty()) return lines.front().eol;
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

std::string Join(const Profile& profile) {
  std::string out = profile.byteOrderMark;
  for (const auto& l : profile.lines)
    out += l.text + l.eol;
  return out;
}

}  // namespace

IniWriteError::IniWriteError(const std::string& fileName)
    : std::runtime_error("Unable to write to " + FileNameAsText(fileName)) {}

TIniFile::TIniFile(const std::string& fileName) : fileName_(fileName) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) {
  const auto content = ReadFileBytes(fileName_);
  if (!content) return defaultValue;
  const auto lines = Parse(*content).lines;
  const Found f = Find(lines, section, key);
  if (!f.entry) return defaultValue;
  const std::string& text = lines[*f.entry].text;
  return std::string(Trim(std::string_view(text).substr(*EntryOf(text, key) + 1)));
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  WriteStrings(section, {{key, value}});
}

void TIniFile::WriteStrings(const std::string& section,
                            const std::vector<std::pair<std::string, std::string>>& entries) {
  if (fileName_.empty() || !CreateUserSettingsFolderFor(fileName_)) throw IniWriteError(fileName_);
  const auto content = ReadFileBytes(fileName_);
  // Never replace a file whose present entries could not be read.
  if (!content) throw IniWriteError(fileName_);
  auto profile = Parse(*content);
  for (const auto& [key, value] : entries)
    Store(profile.lines, OneLine(section), OneLine(key), OneLine(value));
  if (!ReplaceFileAtomically(fileName_, Join(profile))) throw IniWriteError(fileName_);
}
