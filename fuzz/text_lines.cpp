// The text view's lines: indexed as the bytes come, or all at once, they are
// the same lines; they cover every byte in order, and the longest line is
// the widest row.
#include <algorithm>
#include <vector>

#include "fuzz/fuzzinput.h"
#include "views/textlines.h"

namespace {

using std::chrono::microseconds;

struct Read {
  std::string bytes;
  int64_t us;
};

void Add(ReceivedBytes& bytes, const Read& read) {
  bytes.Append(read.bytes, {std::chrono::steady_clock::time_point(microseconds(read.us)),
                            std::chrono::system_clock::time_point(microseconds(read.us))});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const TextLineIndex::Options options{in.Flag(), in.Flag()};
  // Long lines are made of few input bytes: a piece may be repeated.
  std::vector<Read> reads;
  int64_t us = 1'000'000'000;
  while (!in.Empty()) {
    std::string piece = in.Text(16);
    const int repeat = in.Byte() < 32 ? in.Int(1, 64) : 1;
    Read read{"", us += in.Byte() * 10};
    for (int r = 0; r < repeat; ++r)
      read.bytes += piece;
    if (!read.bytes.empty()) reads.push_back(read);
  }
  TextLineIndex each, once;
  each.SetOptions(options);
  once.SetOptions(options);
  // Incremental: one store, indexed after each read.
  ReceivedBytes bytes;
  bytes.SetFrameGap(microseconds(1000));
  for (const Read& read : reads) {
    Add(bytes, read);
    each.Update(bytes);
  }
  ReceivedBytes atOnce;
  atOnce.SetFrameGap(microseconds(1000));
  for (const Read& read : reads)
    Add(atOnce, read);
  once.Update(atOnce);

  Require(each.LineCount() == once.LineCount(), "other count of lines");
  Require(each.LongestLine() == once.LongestLine(), "other longest line");
  size_t next = 0, longest = 0;
  for (size_t i = 0; i < once.LineCount(); ++i) {
    const TextLineIndex::Range line = once.Line(bytes, i);
    const TextLineIndex::Range other = each.Line(bytes, i);
    Require(line.begin == other.begin && line.end == other.end && line.next == other.next,
            "line " + std::to_string(i) + " differs");
    Require(line.begin == next && line.begin <= line.end && line.end <= line.next,
            "line " + std::to_string(i) + " does not follow the one before");
    next = line.next;
    longest = std::max(longest, line.end - line.begin);
  }
  Require(next == bytes.Size(), "the lines do not cover every byte");
  if (!options.utf8)
    Require(once.LongestLine() == longest, "the longest line is not the widest row");
  return 0;
}
