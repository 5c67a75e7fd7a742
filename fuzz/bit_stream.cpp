// The bit coding of the frame index: fixed-width, Exp-Golomb and Rice codes
// of any value and order read back as written, from the first bit on.
#include <vector>

#include "fuzz/fuzzinput.h"
#include "received/bitstream.h"

namespace {

struct Code {
  int kind;  // 0: fixed width, 1: Exp-Golomb, 2: Rice
  uint64_t value;
  int k;  // width or order
};

uint64_t Low(uint64_t value, int bits) {
  return bits >= 64 ? value : value & ((uint64_t{1} << bits) - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  BitStream stream;
  std::vector<Code> codes;
  while (!in.Empty() && codes.size() < 4096) {
    Code c{in.Int(0, 2), 0, in.Int(0, 63)};
    const int bits = in.Int(0, 64);
    c.value = Low(in.U64(), bits) | (in.Flag() ? ~uint64_t{0} << (bits < 64 ? bits : 63) : 0);
    if (c.kind == 0) {
      c.k = in.Int(0, 64);
      stream.Put(c.value, c.k);
    } else if (c.kind == 1) {
      stream.PutExpGolomb(c.value, c.k);
    } else {
      stream.PutRice(c.value, c.k);
    }
    codes.push_back(c);
  }
  BitStream::Reader reader(stream, 0);
  for (size_t i = 0; i < codes.size(); ++i) {
    const Code& c = codes[i];
    const uint64_t got = c.kind == 0   ? reader.Get(c.k)
                         : c.kind == 1 ? reader.GetExpGolomb(c.k)
                                       : reader.GetRice(c.k);
    const uint64_t want = c.kind == 0 ? Low(c.value, c.k) : c.value;
    Require(got == want, "code " + std::to_string(i) + " of kind " + std::to_string(c.kind) +
                             " order " + std::to_string(c.k) + " reads " + std::to_string(got) +
                             ", not " + std::to_string(want));
  }
  Require(reader.Bit() == stream.Bits(), "the reader ends elsewhere than the stream");
  return 0;
}
