#pragma once
// Answers by rule, for any protocol: "01 03 ?? ?? 00 02 -> 01 03 04 00 2A 01
// F4 +CRC". The pattern is hex bytes with "??" for any byte and matches a
// whole frame; the reply is hex bytes, "+CRC" at its end appends the Modbus
// CRC, and nothing after "->" answers nothing. A reply longer than the link
// sends at once (255 bytes, CRC included) makes the rule a bad one. Rules are
// tried in order and the first match wins.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TIniFile;

struct AnswerRule {
  std::string key;           // its key in the settings, to name it
  std::vector<int> pattern;  // bytes 0 to 255; -1 for any byte
  std::string reply;         // with its CRC when the rule said +CRC

  // Whether `frame` is exactly as long as the pattern and fits it.
  bool Matches(std::string_view frame) const;
};

// The rule `text` says, or none with `why` said.
std::optional<AnswerRule> ParseAnswerRule(const std::string& key, std::string_view text,
                                          std::string& why);

class AnswerRules {
 public:
  // Parses `text` under `key`: a good rule joins the list, a bad one is named in Problems.
  void Add(const std::string& key, std::string_view text);
  // The first rule that matches `frame`; null when none does.
  const AnswerRule* Match(std::string_view frame) const;

  const std::vector<AnswerRule>& Rules() const { return rules_; }
  bool Empty() const { return rules_.empty(); }
  // "[Form1-Answers] 3: "0G" is not a hex byte": one text per rule not used.
  const std::vector<std::string>& Problems() const { return problems_; }
  void SetSection(const std::string& section) { section_ = section; }

 private:
  std::string section_;
  std::vector<AnswerRule> rules_;
  std::vector<std::string> problems_;
};

// Keys 1 to kMaxAnswerRules are read; a missing number is passed over.
inline constexpr int kMaxAnswerRules = 100;
// "Form1-Answers" for the window "Form1".
std::string AnswersSection(const std::string& formName);
// The rules in the window's section, in the order of their numbers.
AnswerRules ReadAnswerRules(TIniFile& ini, const std::string& formName);
