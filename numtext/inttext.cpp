/*
 * Parses integer text: TryStrToInt skips leading blanks, picks ParseHex or ParseDecimal by the
 * prefix, and that parser must use up the whole rest. StrToIntDef and StrToInt differ only in how
 * they answer a failure.
 */
#include <cstdint>

#include "numtext/numtext.h"

ConvertError::ConvertError(const std::string& text)
    : std::invalid_argument("'" + text + "' is not a valid integer value") {}

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// At least one hex digit to the end, within 32 bits; the bits as a signed value.
bool ParseHex(const std::string& text, size_t i, int& value) {
  if (i >= text.size()) return false;
  uint64_t acc = 0;
  for (; i < text.size(); ++i) {
    const int digit = HexDigitValue(text[i]);
    if (digit < 0) return false;
    acc = acc * 16 + static_cast<uint64_t>(digit);
    // Testing after every digit keeps the 64-bit accumulator from overflowing on long text.
    if (acc > UINT32_MAX) return false;
  }
  // The top bit becomes the sign, so $FFFFFFFF gives -1.
  value = static_cast<int32_t>(static_cast<uint32_t>(acc));
  return true;
}

// An optional sign, then at least one digit to the end, within 32 bits.
bool ParseDecimal(const std::string& text, size_t i, int& value) {
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size()) return false;
  int64_t acc = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    acc = acc * 10 + (text[i] - '0');
    // One above INT32_MAX may pass here because -2147483648 needs that magnitude; the check after
    // the sign is applied rejects it for positive text.
    if (acc > int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) acc = -acc;
  if (acc > INT32_MAX) return false;
  value = static_cast<int>(acc);
  return true;
}

}  // namespace

bool TryStrToInt(const std::string& text, int& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ')
    ++i;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X'))
    return ParseHex(text, i + 1, value);
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
    return ParseHex(text, i + 2, value);
  // A sign is accepted only here, so "-$10" fails at the '$'.
  return ParseDecimal(text, i, value);
}

int StrToIntDef(const std::string& text, int defaultValue) {
  int value = 0;
  return TryStrToInt(text, value) ? value : defaultValue;
}

int StrToInt(const std::string& text) {
  int value = 0;
  if (!TryStrToInt(text, value)) throw ConvertError(text);
  return value;
}
