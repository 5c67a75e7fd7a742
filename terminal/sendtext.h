#pragma once
// What the terminal window sends for its two edits, as short byte strings.

#include <stdexcept>
#include <string>

#include "com485/shortstring.h"
#include "platform/forms/utf8error.h"
#include "views/bytetext.h"

// Text that the chosen encoding cannot hold; what() names the character as
// typed (UTF-8), which the error report shows as such.
class UnsendableText : public Utf8Error {
 public:
  using Utf8Error::Utf8Error;
};

// The edit's text (UTF-8) as bytes of `encoding`; a longer text is cut to its
// first 255 bytes (in UTF-8 at the last whole character, and nothing after
// it). Throws UnsendableText, naming the first character Latin-1 cannot hold,
// rather than send something else for it.
std::string TextToSend(const std::string& utf8Text, TextEncoding encoding);

// Hex byte pairs separated by any of "$ ,;/|": '0d 0a', '0d0a', '$0d,$0a' and
// '0D|0A' all give 13, 10. A character alone at the end is ignored and bytes
// past 255 are dropped. Throws ConvertError for a pair that is not two hex
// digits, naming it with its '$' prefix.
std::string HexToSend(const std::string& text);

// `bytes` with the Modbus CRC-16 after them (low byte first). Throws
// UnsendableText when bytes and CRC together would not fit in a short string:
// a cut frame would go out with a wrong CRC.
std::string WithCrcToSend(const std::string& bytes);
