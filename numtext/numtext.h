#pragma once
// Number text: parsing and formatting numbers as the program writes them, and
// cutting separated fields off the front of a text. Texts are byte strings.

#include <stdexcept>
#include <string>

// The process-wide number separators, read at every call.
struct NumberFormat {
  char DecimalSeparator;
  char ThousandSeparator;
};
NumberFormat& FormatSettings();

// Fills FormatSettings() from the user's locale ('.' and ',' where it gives none).
void LoadFormatSettingsFromLocale();
// The separators for a locale's radix and grouping texts (nl_langinfo form).
NumberFormat FormatFromLocaleTexts(const char* radix, const char* thousands);

// A scanned value beyond the range of a double.
class FloatOverflowError : public std::overflow_error {
 public:
  FloatOverflowError() : std::overflow_error("Floating point overflow") {}
};

// A text that is not an integer; what() is "'<text>' is not a valid integer value".
class ConvertError : public std::invalid_argument {
 public:
  explicit ConvertError(const std::string& text);
};

int IMax(int a, int b);
int IMin(int a, int b);

// The text without grouping characters and blanks.
std::string CleanNumberText(const std::string& text);
// The value the text holds, or defaultValue. Throws FloatOverflowError when a
// '.'-decimal text scans to a value beyond the range of a double.
double TextToFloatDef(const std::string& text, double defaultValue);
double TextToFloat(const std::string& text);

// decimals < 0: the short general form ("%g"); else exactly that many decimals,
// digit-grouped ("%1.*n").
std::string FloatToText(int decimals, double value);
// Number text as the INI file stores it, the same in every locale: as
// FloatToText, with '.' as decimal separator and no digit grouping.
std::string FloatToStoredText(int decimals, double value);
// Reads number text stored with that count of decimals: the form above, and
// the grouped forms that FloatToText stored under any locale ("19,200",
// "19.200", "1 234,50", "1'234.50"). False for other text and for a value
// beyond the double range.
bool StoredTextToFloat(const std::string& text, int decimals, double& value);

// The count of decimals the fraction of value shows; -1 for a whole value.
int DecimalsOf(double value);

// Cuts the first field off text (up to and with the first separator); an empty
// field gives defaultToken. An empty separator set takes the whole text.
std::string NextToken(std::string& text, const std::string& separators,
                      const std::string& defaultToken);
// NextToken converted by StrToIntDef.
int NextIntToken(std::string& text, const std::string& separators, int defaultValue);

// Integer text: optional blanks, then a decimal integer with optional sign within
// 32 bits, or a hexadecimal one after '$', 'x', 'X', '0x' or '0X' (32 bits).
bool TryStrToInt(const std::string& text, int& value);
int StrToIntDef(const std::string& text, int defaultValue);
// Throws ConvertError for a text that is not an integer.
int StrToInt(const std::string& text);
