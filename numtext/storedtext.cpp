// Number text in the INI file: one form in every locale, and the grouped forms
// that FloatToText wrote there under whatever locale the program ran in.

#include <cmath>
#include <vector>

#include "numtext/canonical.h"
#include "numtext/numtext.h"

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Grouping characters that no locale uses as its decimal separator.
bool IsPlainGrouping(char c) {
  return c == ' ' || c == '\xA0' || c == '\'';
}

bool IsSeparator(char c) {
  return c == '.' || c == ',' || IsPlainGrouping(c);
}

// A text cut at its separators: "1,234.5" gives the digit groups 1, 234 and 5
// and the separators ',' and '.'.
struct Groups {
  std::vector<std::string> digits{std::string()};
  std::string separators;
};

// Whether groups [0, count) are thousands groups joined by one separator: a
// first group of one to three digits and every later group of three.
bool GroupsThousands(const Groups& g, size_t count) {
  if (count < 2) return true;
  const size_t first = g.digits[0].size();
  if (first < 1 || first > 3) return false;
  for (size_t i = 1; i < count; ++i)
    if (g.digits[i].size() != 3 || g.separators[i - 1] != g.separators[0]) return false;
  return true;
}

// Whether the last separator is the decimal separator. The general form and
// the exponent form have no grouping; fixed decimals end with exactly that many
// digits; without decimals a separator only groups thousands, unless the text
// has no thousands shape (a hand-written "2.5").
bool EndsWithDecimals(const Groups& g, int decimals, bool hasExponent) {
  if (g.separators.empty() || IsPlainGrouping(g.separators.back())) return false;
  if (hasExponent || decimals < 0) return true;
  if (decimals > 0 && g.digits.back().size() == size_t(decimals)) return true;
  return !GroupsThousands(g, g.digits.size());
}

}  // namespace

bool StoredTextToFloat(const std::string& text, int decimals, double& value) {
  // Blanks around the number are no part of it; inside, a grouping
  // character only separates thousands groups.
  const size_t first = text.find_first_not_of(' ');
  const std::string t =
      first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
  size_t i = 0;
  const bool negative = i < t.size() && t[i] == '-';
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  Groups g;
  for (; i < t.size() && (IsDigit(t[i]) || IsSeparator(t[i])); ++i) {
    if (IsDigit(t[i])) {
      g.digits.back() += t[i];
    } else {
      g.separators += t[i];
      g.digits.emplace_back();
    }
  }
  std::string exponent;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) exponent += t[i++];
    const size_t digitsFrom = exponent.size();
    for (; i < t.size() && IsDigit(t[i]); ++i)
      exponent += t[i];
    if (exponent.size() == digitsFrom) return false;
  }
  if (i != t.size()) return false;
  const bool decimalsAtEnd = EndsWithDecimals(g, decimals, !exponent.empty());
  const size_t wholeGroups = g.digits.size() - (decimalsAtEnd ? 1 : 0);
  if (!GroupsThousands(g, wholeGroups)) return false;
  // A decimal separator differs from the grouping one ("1,234,5" is no number).
  if (decimalsAtEnd && wholeGroups > 1 && g.separators.back() == g.separators[0]) return false;
  std::string whole;
  for (size_t n = 0; n < wholeGroups; ++n)
    whole += g.digits[n];
  const std::string fraction = decimalsAtEnd ? g.digits.back() : std::string();
  if (whole.empty() && fraction.empty()) return false;
  std::string canonical = (negative ? "-" : "") + whole + "." + fraction;
  if (!exponent.empty()) canonical += "e" + exponent;
  const double converted = ConvertCanonical(canonical);
  if (!std::isfinite(converted)) return false;
  value = converted == 0 ? 0.0 : converted;
  return true;
}
