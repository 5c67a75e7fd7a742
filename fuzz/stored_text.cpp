// Number text in the INI file: what any locale wrote reads back as the stored
// form's value; other text is a number only in a form the program writes or
// wrote; the plain numbers of the view and repeat settings likewise.
#include <charconv>
#include <cmath>

#include "fuzz/fuzzinput.h"
#include "kinicomp/ininumber.h"
#include "numtext/numtext.h"

namespace {

const NumberFormat kForms[] = {{'.', ','}, {',', '\xA0'}, {',', '.'}, {'.', '\''}, {',', ' '}};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsPlainGrouping(char c) {
  return c == ' ' || c == '\xA0' || c == '\'';
}

void CheckWritten(double value, int decimals, const NumberFormat& writer) {
  if (!std::isfinite(value)) return;
  FormatSettings() = writer;
  const std::string written = FloatToText(decimals, value);
  const std::string stored = FloatToStoredText(decimals, value);
  FormatSettings() = kForms[0];
  double fromStored = 0, fromWritten = 0;
  Require(StoredTextToFloat(stored, decimals, fromStored), "'" + stored + "' does not read");
  Require(StoredTextToFloat(written, decimals, fromWritten),
          "'" + Escaped(written) + "' does not read");
  Require(fromWritten == fromStored,
          "'" + Escaped(written) + "' reads other than '" + stored + "'");
}

// An accepted text: blanks only around it, a grouping character only between
// a digit and a group of three; its value stores as a text that reads back.
void CheckAccepted(const std::string& text, int decimals) {
  double value = 0;
  if (!StoredTextToFloat(text, decimals, value)) return;
  Require(std::isfinite(value), "'" + Escaped(text) + "' reads as no finite value");
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  for (size_t i = first; i <= last; ++i) {
    if (!IsPlainGrouping(text[i])) continue;
    const bool grouping = i > first && IsDigit(text[i - 1]) && i + 3 <= last &&
                          IsDigit(text[i + 1]) && IsDigit(text[i + 2]) && IsDigit(text[i + 3]) &&
                          (i + 4 > last || !IsDigit(text[i + 4]));
    Require(grouping, "'" + Escaped(text) + "' read with a stray blank or apostrophe");
  }
  double again = 0;
  const std::string stored = FloatToStoredText(-1, value);
  Require(StoredTextToFloat(stored, -1, again) && FloatToStoredText(-1, again) == stored,
          "'" + stored + "' does not read back");
}

// The plain form: '-'? digits ('.' digits)?, never "-0"; beyond a double it is
// no number.
void CheckPlain(const std::string& text) {
  if (!IsPlainNumberText(text)) return;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) return;  // beyond a double: no number
  Require(error == std::errc() && end == text.data() + text.size(),
          "'" + Escaped(text) + "' is plain but does not convert");
  for (char c : text)
    Require(IsDigit(c) || c == '-' || c == '.', "'" + Escaped(text) + "' is taken as plain");
  Require(!(text[0] == '-' && value == 0), "'" + text + "' is taken as plain");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int decimals = in.Int(-1, 6);
  const NumberFormat writer = kForms[in.Byte() % std::size(kForms)];
  CheckWritten(in.Double(), decimals, writer);
  FormatSettings() = kForms[0];
  const std::string text = in.Rest();
  CheckAccepted(text, decimals);
  CheckPlain(text);
  return 0;
}
