// What the terminal window sends: typed text goes out as a prefix of what was
// typed, at most 255 bytes and as many whole characters as fit; hex pairs go
// out as the bytes they name, and a hex dump of bytes sends those bytes.
#include "fuzz/fuzzinput.h"
#include "hextext/hextext.h"
#include "numtext/numtext.h"
#include "terminal/sendtext.h"

namespace {

std::string Latin1AsUtf8(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void CheckText(const std::string& typed) {
  const std::string utf8 = TextToSend(typed, TextEncoding::Utf8);
  Require(typed.starts_with(utf8), "UTF-8 send is not a prefix of '" + Escaped(typed) + "'");
  Require(utf8.size() <= kShortStringMax, "UTF-8 send longer than 255 bytes");
  // Cut only where the next whole character does not fit (at most 4 bytes).
  if (utf8.size() < typed.size()) {
    const DecodedChar next = DecodeCharAt(typed, utf8.size(), TextEncoding::Utf8);
    Require(utf8.size() + next.length > kShortStringMax,
            "UTF-8 send cut short at " + std::to_string(utf8.size()));
  }
  try {
    const std::string latin1 = TextToSend(typed, TextEncoding::Latin1);
    Require(latin1.size() <= kShortStringMax, "Latin-1 send longer than 255 bytes");
    Require(typed.starts_with(Latin1AsUtf8(latin1)),
            "Latin-1 send is not a prefix of '" + Escaped(typed) + "'");
  } catch (const UnsendableText&) {
  }
}

void CheckHex(const std::string& text) {
  try {
    const std::string bytes = HexToSend(text);
    Require(bytes.size() <= kShortStringMax, "hex send longer than 255 bytes");
    Require(HexToSend(HexDump(bytes)) == bytes,
            "the dump of '" + Escaped(bytes) + "' sends other bytes");
  } catch (const ConvertError&) {
  }
  const std::string dumped = HexToSend(HexDump(text));
  Require(dumped == text.substr(0, kShortStringMax), "a dump does not send its bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const std::string text = in.Rest();
  CheckText(text);
  CheckHex(text);
  return 0;
}
