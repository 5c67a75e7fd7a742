// What a server sends a network port: data mixed with Telnet commands, in
// reads split anywhere. Well-formed streams give back exactly their data,
// whatever commands, options and subnegotiations they carry and wherever
// the reads split them; any stream at all gives the same data and the same
// answers however it is split, never more data than it had, and answers
// bounded by the commands it carried.
#include <vector>

#include "fuzz/fuzzinput.h"
#include "platform/serial/telnetcomport.h"

using namespace telnet;

namespace {

// Builds a well-formed stream from the input; expected gets its data.
std::string WellFormed(FuzzInput& in, std::string& expected) {
  std::string stream;
  const int items = in.Int(0, 24);
  for (int i = 0; i < items; ++i) {
    switch (in.Int(0, 4)) {
      case 0: {
        const std::string data = in.Text(40);
        expected += data;
        TelnetComPort::EscapeData(data, stream);
        break;
      }
      case 1:
        stream += char(kIac);
        stream += char(in.Int(kWill, kDont));
        stream += char(in.Byte());
        break;
      case 2:
        stream += char(kIac);
        stream += char(in.Int(241, 249));  // NOP .. GA
        break;
      default: {
        stream += char(kIac);
        stream += char(kSb);
        std::string payload;
        payload += char(in.Flag() ? kComPortOption : in.Byte());
        payload += in.Text(70);
        TelnetComPort::EscapeData(payload, stream);
        stream += char(kIac);
        stream += char(kSe);
        break;
      }
    }
  }
  return stream;
}

struct Result {
  std::string data;
  std::string answers;
};

// Feeds stream in reads that end at cuts (positions, any order).
Result Feed(const std::string& stream, std::vector<size_t> cuts, bool comPort) {
  TelnetComPort client;
  client.Start(comPort);
  Result r;
  r.answers = client.TakeOutgoing();
  cuts.push_back(stream.size());
  size_t from = 0;
  for (size_t cut : cuts) {
    cut = std::min(std::max(cut, from), stream.size());
    client.Receive(std::string_view(stream).substr(from, cut - from), r.data);
    r.answers += client.TakeOutgoing();
    from = cut;
  }
  return r;
}

std::vector<size_t> Cuts(FuzzInput& in, size_t size) {
  std::vector<size_t> cuts;
  const int count = in.Int(0, 8);
  for (int i = 0; i < count && size > 0; ++i)
    cuts.push_back(in.U32() % (size + 1));
  std::sort(cuts.begin(), cuts.end());
  return cuts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const bool comPort = in.Flag();

  std::string expected;
  const std::string stream = WellFormed(in, expected);
  const Result split = Feed(stream, Cuts(in, stream.size()), comPort);
  Require(split.data == expected, "a well-formed stream gave other data: '" + Escaped(stream) +
                                      "' gave '" + Escaped(split.data) + "'");

  const std::vector<size_t> cuts = Cuts(in, size);
  const std::string any = in.Rest();
  const Result whole = Feed(any, {}, comPort);
  const Result pieces = Feed(any, cuts, comPort);
  Require(whole.data == pieces.data, "split reads gave other data for '" + Escaped(any) + "'");
  Require(whole.answers == pieces.answers, "split reads gave other answers");
  Require(whole.data.size() <= any.size(), "more data than bytes received");
  // The opening requests (15 bytes), then at most one 3-byte answer per 3-byte command.
  Require(whole.answers.size() <= 15 + any.size(), "answers out of bounds");
  return 0;
}
