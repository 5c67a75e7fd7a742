#include "numtext/numtext.h"

#include <algorithm>
#include <cctype>

int IMax(int a, int b) {
  return a > b ? a : b;
}
int IMin(int a, int b) {
  return a < b ? a : b;
}

namespace {

void EraseAll(std::string& text, char c) {
  text.erase(std::remove(text.begin(), text.end(), c), text.end());
}

// A locale's own grouping character that can be taken out of number text
// without changing what the rest means.
bool IsRemovableGrouping(char c, const NumberFormat& format) {
  const auto u = static_cast<unsigned char>(c);
  return c != '\0' && c != format.DecimalSeparator && !std::isalnum(u) && c != '+' && c != '-';
}

}  // namespace

std::string CleanNumberText(const std::string& text) {
  const NumberFormat& format = FormatSettings();
  std::string clean = text;
  if (format.DecimalSeparator != ',') EraseAll(clean, ',');
  // Also the locale's own grouping character (such as '.' or '\''), so that
  // every text FloatToText writes reads back.
  if (IsRemovableGrouping(format.ThousandSeparator, format))
    EraseAll(clean, format.ThousandSeparator);
  std::replace(clean.begin(), clean.end(), '\xA0', ' ');
  EraseAll(clean, ' ');
  return clean;
}

std::string NextToken(std::string& text, const std::string& separators,
                      const std::string& defaultToken) {
  std::string token;
  const size_t cut = separators.empty() ? std::string::npos : text.find_first_of(separators);
  if (cut == std::string::npos) {
    token.swap(text);
    text.clear();
  } else {
    token = text.substr(0, cut);
    text.erase(0, cut + 1);
  }
  return token.empty() ? defaultToken : token;
}

int NextIntToken(std::string& text, const std::string& separators, int defaultValue) {
  return StrToIntDef(NextToken(text, separators, ""), defaultValue);
}
