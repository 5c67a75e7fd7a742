// The Modbus RTU decoder: any bytes, read as a request, a reply or either,
// give valid UTF-8 text; a frame of Modbus size whose CRC fits reads "CRC ok",
// never "CRC bad", and one whose CRC does not fit never reads "CRC ok".
#include "fuzz/fuzzinput.h"
#include "modbus/crc.h"
#include "modbus/rtudecode.h"

namespace {

bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = text[i];
    size_t length = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xE  ? 3
                    : (c >> 3) == 0x1E ? 4
                                       : 0;
    if (length == 0 || i + length > text.size()) return false;
    uint32_t code = length == 1 ? c : c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = text[i + k];
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

void Check(std::string_view frame, RtuRole role) {
  const RtuDecoded decoded = DecodeRtuFrame(frame, role);
  Require(IsUtf8(decoded.text), "not UTF-8: " + Escaped(decoded.text));
  const bool modbusSize = frame.size() >= kRtuMinimumFrame && frame.size() <= kRtuMaximumFrame;
  Require(decoded.badSize == !modbusSize, "size misjudged for " + Escaped(frame));
  if (!modbusSize) return;
  const bool crcFits = EndsWithModbusCrc(frame);
  Require(decoded.crcOk == crcFits, "CRC misjudged for " + Escaped(frame));
  // The CRC's word ends the line (the data before it may hold any text).
  Require(std::string_view(decoded.text).ends_with("CRC ok") == crcFits,
          "the text says the wrong CRC: " + Escaped(decoded.text));
  Require(decoded.address == uint8_t(frame[0]), "wrong address");
  Require(decoded.function == (uint8_t(frame[1]) & 0x7F), "wrong function");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  // Mostly frames that carry their CRC, since those reach the data's decoding.
  const bool withCrc = in.Flag();
  std::string frame = in.Rest();
  if (withCrc && frame.size() >= 2) frame = WithModbusCrc(frame);
  for (RtuRole role : {RtuRole::Unknown, RtuRole::Request, RtuRole::Reply})
    Check(frame, role);
  return 0;
}
