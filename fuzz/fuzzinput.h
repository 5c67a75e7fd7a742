#pragma once
// What the fuzz targets share: typed values taken off the front of the
// input, and the check that reports a broken rule and stops.

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : text_(reinterpret_cast<const char*>(data), size) {}

  bool Empty() const { return text_.empty(); }
  // 0 once the input is used up.
  uint8_t Byte() {
    if (text_.empty()) return 0;
    const uint8_t b = uint8_t(text_.front());
    text_.remove_prefix(1);
    return b;
  }
  bool Flag() { return Byte() & 1; }
  // A value in [low, high].
  int Int(int low, int high) {
    const uint32_t span = uint32_t(high - low) + 1;
    return low + int(U32() % span);
  }
  uint32_t U32() { return uint32_t(Bytes(4)); }
  uint64_t U64() { return Bytes(8); }
  // A first byte below 16 picks an edge of the double range (where random
  // bits rarely land), any other takes the next 8 bytes as a double.
  double Double() {
    static constexpr double kEdges[] = {DBL_MAX,      -DBL_MAX,
                                        DBL_MIN,      -DBL_TRUE_MIN,
                                        1e15,         -999999999999999.9,
                                        1e18,         0.5,
                                        -0.0,         9007199254740993.0,
                                        1.5e-5,       99999.9995,
                                        4.94e-322,    1.7976931348623e308,
                                        2147483647.5, -1e-300};
    const uint8_t pick = Byte();
    if (pick < 16) return kEdges[pick];
    const uint64_t bits = U64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // A text of up to `max` bytes, its length first.
  std::string Text(size_t max) {
    const size_t wanted = Byte() % (max + 1);
    const size_t length = std::min(wanted, text_.size());
    std::string t(text_.substr(0, length));
    text_.remove_prefix(length);
    return t;
  }
  std::string Rest() {
    std::string t(text_);
    text_ = {};
    return t;
  }

 private:
  uint64_t Bytes(int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
      value = value << 8 | Byte();
    return value;
  }

  std::string_view text_;
};

// Shows a text with its unprintable bytes as \xHH.
inline std::string Escaped(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += char(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// A rule of the code under test that the input broke: says which, and aborts
// so that the fuzzer keeps the input.
inline void Require(bool holds, const std::string& rule) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", rule.c_str());
  std::abort();
}
