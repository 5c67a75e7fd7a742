/*
 * Decodes bytes one character at a time. DecodeCharAt picks the encoding; DecodeBytes and
 * AppendAsUtf8 walk the bytes with it, stepping by the length it gives, which is at least 1, so
 * the walk ends. The first yields UTF-16 with byte offsets for display, the second UTF-8.
 */
#include "views/bytetext.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// The range the second byte of a sequence must be in, for its lead byte:
// this rejects overlong forms, surrogates and code points above U+10FFFF.
bool SecondByteFits(unsigned char lead, unsigned char second) {
  if (lead == 0xE0) return second >= 0xA0 && second <= 0xBF;
  if (lead == 0xED) return second >= 0x80 && second <= 0x9F;
  if (lead == 0xF0) return second >= 0x90 && second <= 0xBF;
  if (lead == 0xF4) return second >= 0x80 && second <= 0x8F;
  return IsContinuation(second);
}

DecodedChar DecodeUtf8At(std::string_view bytes, size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  char32_t code = 0;
  // C0 and C1 could only begin overlong forms, and leads above F4 only code points past U+10FFFF;
  // both fall through to U+FFFD.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return {kReplacement, 1};
  }
  for (size_t i = 1; i < length; ++i) {
    // The bytes so far fit, so more could complete them; the length covers just those.
    if (at + i >= bytes.size()) return {kReplacement, i, true};
    const auto b = static_cast<unsigned char>(bytes[at + i]);
    // The byte that does not fit is not taken: E2 41 gives U+FFFD for one byte, then "A".
    if (i == 1 ? !SecondByteFits(lead, b) : !IsContinuation(b)) return {kReplacement, i};
    // For E2 82 AC the code goes 0x2, 0x82, 0x20AC, the euro sign.
    code = (code << 6) | (b & 0x3F);
  }
  return {code, length};
}

template <class Utf8>
void AppendUtf8(Utf8& out, char32_t code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

}  // namespace

DecodedChar DecodeCharAt(std::string_view bytes, size_t at, TextEncoding encoding) {
  DecodedChar c = encoding == TextEncoding::Utf8
                      ? DecodeUtf8At(bytes, at)
                      : DecodedChar{static_cast<unsigned char>(bytes[at]), 1};
  if (c.code == 0) c.code = kZeroBytePlaceholder;
  return c;
}

DecodedText DecodeBytes(std::string_view bytes, TextEncoding encoding, bool endMayGrow) {
  DecodedText out;
  out.text.reserve(qsizetype(bytes.size()));
  out.byteOf.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    const DecodedChar c = DecodeCharAt(bytes, at, encoding);
    if (c.incomplete && endMayGrow) break;
    // A code point above U+FFFF becomes two units, both with the offset of its first byte.
    for (QChar unit : QChar::fromUcs4(c.code)) {
      out.text += unit;
      out.byteOf.push_back(uint32_t(at));
    }
    at += c.length;
  }
  return out;
}

template <class Utf8>
size_t AppendAsUtf8(Utf8& out, std::string_view bytes, TextEncoding encoding, bool endMayGrow) {
  size_t at = 0;
  while (at < bytes.size()) {
    // Runs of plain ASCII go as they are.
    size_t run = at;
    // Taking 1 off makes a zero byte wrap to a huge value, so one test lets 0x01 to 0x7F through
    // and stops at zero, which needs its placeholder.
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) - 1u < 0x7Fu)
      ++run;
    out.append(bytes.data() + at, run - at);
    at = run;
    if (at == bytes.size()) break;
    const DecodedChar c = DecodeCharAt(bytes, at, encoding);
    if (c.incomplete && endMayGrow) break;
    AppendUtf8(out, c.code);
    at += c.length;
  }
  return at;
}

// The template's body is in this file, so another output type needs its own line here.
template size_t AppendAsUtf8(std::string&, std::string_view, TextEncoding, bool);
template size_t AppendAsUtf8(QByteArray&, std::string_view, TextEncoding, bool);
