#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "numtext/numtext.h"

NumberFormat& FormatSettings() {
  static NumberFormat settings{'.', ','};
  return settings;
}

namespace {

// One Latin-1 byte for a locale's separator text, or 0 when it has none.
char SeparatorByte(const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  if (text[1] == '\0') return text[0];
  // The no-break spaces of UTF-8 locales become the Latin-1 no-break space.
  if (std::strcmp(text, "\xC2\xA0") == 0 || std::strcmp(text, "\xE2\x80\xAF") == 0) return '\xA0';
  return 0;
}

}  // namespace

NumberFormat FormatFromLocaleTexts(const char* radix, const char* thousands) {
  NumberFormat format{'.', ','};
  if (char d = SeparatorByte(radix)) format.DecimalSeparator = d;
  if (char t = SeparatorByte(thousands)) format.ThousandSeparator = t;
  // A locale that groups with nothing must not group with its decimal separator.
  if (format.ThousandSeparator == format.DecimalSeparator)
    format.ThousandSeparator = format.DecimalSeparator == ',' ? '.' : ',';
  return format;
}

void LoadFormatSettingsFromLocale() {
  // A locale object of its own: the process's C locale stays as it is.
  locale_t user = newlocale(LC_NUMERIC_MASK, "", locale_t{});
  if (user == locale_t{}) {
    FormatSettings() = FormatFromLocaleTexts("", "");
    return;
  }
  FormatSettings() =
      FormatFromLocaleTexts(nl_langinfo_l(RADIXCHAR, user), nl_langinfo_l(THOUSEP, user));
  freelocale(user);
}
