/*
 * Turns texts from one ini section into byte patterns with ready-made replies, and finds the reply
 * for a received frame. Each text is cut at the arrow, both sides are split into words and the
 * words become bytes. The CRC is worked out while parsing, so matching has only bytes to compare.
 * A failed step leaves its reason in why, which joins the problems while the remaining keys are
 * still read.
 */
#include "device/answerrules.h"

#include "com485/shortstring.h"
#include "modbus/crc.h"
#include "platform/forms/inifile.h"

namespace {

constexpr std::string_view kArrow = "->", kCrc = "+CRC";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Setting bit 0x20 folds ASCII capitals to small letters, so "+crc" passes too; the size is tested
// first, which keeps the indexes in range.
bool IsCrcWord(std::string_view word) {
  return word.size() == kCrc.size() && word[0] == '+' && (word[1] | 0x20) == 'c' &&
         (word[2] | 0x20) == 'r' && (word[3] | 0x20) == 'c';
}

// Blank-separated words of `text`.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t start = 0;
  while (true) {
    start = text.find_first_not_of(" \t", start);
    if (start == std::string_view::npos) return words;
    const size_t end = text.find_first_of(" \t", start);
    // For a word that runs to the end of the text, end is npos and the count is far too large;
    // substr cuts it to what is there.
    words.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return words;
    start = end;
  }
}

// Hex words of two digits each (or "??" where `wildcards`) as bytes, -1 for "??".
bool ParseHexBytes(const std::vector<std::string_view>& words, bool wildcards,
                   std::vector<int>& bytes, std::string& why) {
  for (std::string_view word : words) {
    if (wildcards && word == "??") {
      bytes.push_back(-1);
      continue;
    }
    // A word of the wrong length gets -1 for both digits, so "1" and "001" fail the same test as
    // "0G".
    const int high = word.size() == 2 ? HexDigit(word[0]) : -1;
    const int low = word.size() == 2 ? HexDigit(word[1]) : -1;
    if (high < 0 || low < 0) {
      why = "\"" + std::string(word) + "\" is not a hex byte";
      return false;
    }
    bytes.push_back(high << 4 | low);
  }
  return true;
}

}  // namespace

bool AnswerRule::Matches(std::string_view frame) const {
  if (frame.size() != pattern.size()) return false;
  // The cast matters where char is signed: 0xF4 would otherwise be negative and never equal the
  // stored 244.
  for (size_t i = 0; i < frame.size(); ++i)
    if (pattern[i] >= 0 && pattern[i] != uint8_t(frame[i])) return false;
  return true;
}

std::optional<AnswerRule> ParseAnswerRule(const std::string& key, std::string_view text,
                                          std::string& why) {
  const size_t arrow = text.find(kArrow);
  if (arrow == std::string_view::npos) {
    why = "no \"->\" between the pattern and the reply";
    return std::nullopt;
  }
  AnswerRule rule{key, {}, {}};
  if (!ParseHexBytes(Words(text.substr(0, arrow)), true, rule.pattern, why)) return std::nullopt;
  if (rule.pattern.empty()) {
    why = "no pattern before \"->\"";
    return std::nullopt;
  }
  std::vector<std::string_view> words = Words(text.substr(arrow + kArrow.size()));
  const bool crc = !words.empty() && IsCrcWord(words.back());
  if (crc) words.pop_back();
  for (std::string_view word : words)
    if (IsCrcWord(word)) {
      why = "+CRC only at the end of the reply";
      return std::nullopt;
    }
  std::vector<int> reply;
  if (!ParseHexBytes(words, false, reply, why)) return std::nullopt;
  // A reply without bytes is a valid rule that answers nothing, but a CRC over no bytes would put
  // something on the line.
  if (crc && reply.empty()) {
    why = "+CRC with no reply bytes";
    return std::nullopt;
  }
  for (int byte : reply)
    rule.reply += char(byte);
  if (crc) rule.reply = WithModbusCrc(rule.reply);
  // Measured with the CRC in place: 253 bytes and a CRC just fit in 255, 254 do not.
  if (rule.reply.size() > kShortStringMax) {
    why = "the reply is " + std::to_string(rule.reply.size()) + " bytes, more than the " +
          std::to_string(kShortStringMax) + " the link sends at once";
    return std::nullopt;
  }
  return rule;
}

void AnswerRules::Add(const std::string& key, std::string_view text) {
  std::string why;
  if (auto rule = ParseAnswerRule(key, text, why))
    rules_.push_back(std::move(*rule));
  else
    problems_.push_back((section_.empty() ? "" : "[" + section_ + "] ") + key + ": " + why);
}

// The pointer leads into rules_, so it holds only until a rule is added or the list is replaced.
const AnswerRule* AnswerRules::Match(std::string_view frame) const {
  for (const AnswerRule& rule : rules_)
    if (rule.Matches(frame)) return &rule;
  return nullptr;
}

std::string AnswersSection(const std::string& formName) {
  return formName + "-Answers";
}

AnswerRules ReadAnswerRules(TIniFile& ini, const std::string& formName) {
  AnswerRules rules;
  // Comes before the reading because Add puts the section into each problem text as it is made.
  rules.SetSection(AnswersSection(formName));
  // An absent key reads as this text, which no stored value can be: a value
  // ends at its line's end.
  const std::string absent(1, '\n');
  for (int number = 1; number <= kMaxAnswerRules; ++number) {
    const std::string key = std::to_string(number);
    const std::string text = ini.ReadString(AnswersSection(formName), key, absent);
    if (text != absent) rules.Add(key, text);
  }
  return rules;
}
