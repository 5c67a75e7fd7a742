// Framing of received bytes by idle gaps, and the byte store they live in.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "received/framestamp.h"
#include "support/receivedreads.h"

namespace {

using std::chrono::microseconds;

TEST(FrameGap, IsThreeAndAHalfCharacterTimesOr175MsAbove19200OrTheUsersChoice) {
  EXPECT_EQ(FrameGapFor(9600, 0), microseconds(4010));
  EXPECT_EQ(FrameGapFor(19200, 0), microseconds(2005));
  EXPECT_EQ(FrameGapFor(19201, 0), microseconds(1750));
  EXPECT_EQ(FrameGapFor(12000000, 0), microseconds(1750));
  EXPECT_EQ(FrameGapFor(9600, 2.5), microseconds(2500));
  // A set gap is bounded: never 0 (automatic) or beyond the longest one can set.
  EXPECT_EQ(FrameGapFor(9600, 0.0004), microseconds(1));
  EXPECT_EQ(FrameGapFor(9600, 1e16), microseconds(60'000'000));
  EXPECT_EQ(FrameGapFor(9600, std::nan("")), microseconds(4010));
}

TEST(FrameIndex, ReadsAtTheSameMicrosecondAreOneFrameAndEveryStartReadsBack) {
  for (int64_t gapUs : {0, 1}) {
    const Received r(gapUs, {{0, "a"}, {0, "b"}, {0, "c"}, {1, "d"}, {1, "e"}, {3, "f"}});
    EXPECT_EQ(r.FrameBytes(), (std::vector<std::string>{"abc", "de", "f"})) << gapUs;
    const FrameIndex& frames = r.bytes.Frames();
    EXPECT_EQ(frames.At(1).monotonic, At(1).monotonic);
    EXPECT_EQ(frames.At(2).monotonic, At(3).monotonic);
    EXPECT_EQ(frames.At(2).gap, microseconds(2));
  }
}

TEST(BitStream, EveryCodeReadsBackFromAnyBitPosition) {
  const uint64_t values[] = {0,         1, 2, 23, 24, 25, 1000, uint64_t{1} << 63, UINT64_MAX - 1,
                             UINT64_MAX};
  BitStream stream;
  stream.Put(1, 3);  // the codes straddle word boundaries
  for (uint64_t v : values)
    for (int k : {0, 1, 5, 63}) {
      stream.PutExpGolomb(v, k);
      if (v >> k < 1000) stream.PutRice(v, k);  // unary up to kRiceLimit, then Exp-Golomb
      stream.Put(v, 64);
    }
  BitStream::Reader reader(stream, 0);
  EXPECT_EQ(reader.Get(3), 1u);
  for (uint64_t v : values)
    for (int k : {0, 1, 5, 63}) {
      EXPECT_EQ(reader.GetExpGolomb(k), v) << v << " k " << k;
      if (v >> k < 1000) {
        EXPECT_EQ(reader.GetRice(k), v) << v << " k " << k;
      }
      EXPECT_EQ(reader.Get(64), v);
    }
  EXPECT_EQ(reader.Bit(), stream.Bits());
}

// Every stamp fills its column: the time to the millisecond, also before
// 1970, and the gap in 13 characters up to the longest a read can be apart.
TEST(FrameStamp, IsFixedWidth) {
  using std::chrono::system_clock;
  Frame frame;
  frame.wall = system_clock::time_point(microseconds(-289'000));
  EXPECT_TRUE(std::regex_match(FrameTimeText(frame), std::regex(R"(\d\d:\d\d:\d\d\.711)")))
      << FrameTimeText(frame);
  const std::pair<int64_t, const char*> gaps[] = {
      {99'999'999'000, "+99999.999 s "},      {100'000'000'000, "+100000.00 s "},
      {999'999'990'000, "+999999.99 s "},     {1'000'000'000'000, "+1000000.0 s "},
      {123'456'789'000'000, "+123456789 s "}, {999'999'999'499'999, "+999999999 s "},
      {999'999'999'500'000, "+1.000e+09 s "}, {INT64_MAX, "+9.223e+12 s "},
  };
  for (const auto& [us, text] : gaps) {
    frame.gap = microseconds(us);
    EXPECT_EQ(FrameGapText(frame), text);
  }
}

TEST(FrameIndex, AReadAfterAQuietGapOfAtLeastTheFrameGapStartsAFrame) {
  // Gap 4000 us: quiet times just below and at it, measured from the last read.
  const Received r(4000, {{0, "ab"},
                          {3000, "c"},
                          {6999, "d"},    // 3999 after the last read: same frame
                          {10999, "ef"},  // 4000: a new frame
                          {10999 + 4001, "g"},
                          {10999 + 4001 + 100000, "h"}});
  EXPECT_EQ(r.FrameBytes(), (std::vector<std::string>{"abcd", "ef", "g", "h"}));
  const FrameIndex& frames = r.bytes.Frames();
  ASSERT_EQ(frames.Count(), 4u);
  EXPECT_EQ(frames.At(0).gap, std::nullopt);
  EXPECT_EQ(frames.At(1).gap, microseconds(4000));
  EXPECT_EQ(frames.At(2).gap, microseconds(4001));
  EXPECT_EQ(frames.At(3).gap, microseconds(100000));
  EXPECT_EQ(frames.At(1).monotonic, At(10999).monotonic);
  EXPECT_EQ(frames.At(3).wall, At(10999 + 4001 + 100000).wall);
  EXPECT_EQ(FrameGapText(frames.At(1)), "+    4.000 ms");
  EXPECT_EQ(FrameGapText(frames.At(3)), "+  100.000 ms");
  EXPECT_EQ(FrameGapText(frames.At(0)), std::string(13, ' '));
  EXPECT_TRUE(std::regex_match(FrameTimeText(frames.At(3)), std::regex(R"(\d\d:\d\d:\d\d\.115)")));
}

TEST(FrameIndex, TheBytesOfAReadTookTheirTimeOnTheWireBeforeIt) {
  // 9600 baud, read every 10 ms by a timer: 10 bytes took 10.4 ms on the
  // wire, so the line was never quiet; 2 bytes after 10 ms leave 8 ms quiet.
  ReceivedBytes bytes;
  bytes.SetFrameGap(FrameGapFor(9600, 0));
  bytes.SetByteTime(ByteTimeFor(9600));
  EXPECT_EQ(ByteTimeFor(9600), microseconds(1041));
  bytes.Append("0123456789", At(0));
  bytes.Append("abcdefghij", At(10000));
  bytes.Append("kl", At(20000));
  ASSERT_EQ(bytes.Frames().Count(), 2u);
  EXPECT_EQ(bytes.Frames().At(1).offset, 20u);
  EXPECT_EQ(bytes.Frames().At(1).gap, microseconds(10000));  // as measured

  // A read that found more waiting than it took: what follows it waited
  // behind it, whenever it was taken.
  Arrival late = At(500000);
  late.continued = true;
  bytes.Append("mn", late);
  EXPECT_EQ(bytes.Frames().Count(), 2u);
}

TEST(FrameIndex, AReadThatCouldNotHaveFittedOnTheLineIsDatedByItsArrival) {
  // 9600 baud: 1041 us a byte, a frame gap of 4010 us. A request of 8 bytes,
  // then a second read `sinceUs` later; an own send begun at `sendUs` or none.
  struct Case {
    const char* what;
    size_t size;
    int64_t sinceUs;
    bool newFrame;
    int64_t sendUs = -1;
  };
  const Case cases[] = {
      // 13.5 ms of bytes 4.5 ms later: they came at once, after 4.5 ms of quiet.
      {"a reply from an unpaced bus", 13, 4500, true},
      {"a burst under the frame gap", 13, 4000, false},
      // A chunk stamped 1 ms early (its read before stamped late) still fits.
      {"a chunk a stamp's jitter early", 8, 7330, false},
      {"a chunk as the line carried it", 8, 8328, false},
      {"a chunk after a quiet gap", 8, 8328 + 4010, true},
      // The line time may exceed the time since the read before by one gap.
      {"line time a gap beyond", 12, 12492 - 4010, false},
      {"line time a gap and 1 us beyond", 12, 12492 - 4011, true},
      // Twice the gap and the longest read latency after the read before, the
      // frame is over, however many bytes the read holds: the decoding has
      // taken it by then.
      {"a chunk just before the frame is over", 27, 28'019, false},
      {"a chunk once the frame is over", 27, 28'020, true},
      // The window's own send began a frame gap after the request: its frame is over.
      {"a chunk after an own send under the frame gap", 12, 9000, false, 4009},
      {"a chunk after an own send a frame gap on", 12, 9000, true, 4010},
  };
  for (const Case& c : cases) {
    ReceivedBytes bytes;
    bytes.SetFrameGap(FrameGapFor(9600, 0));
    bytes.SetByteTime(ByteTimeFor(9600));
    bytes.Append("\x11\x03\x00\x00\x00\x04\x46\x99", At(0));
    if (c.sendUs >= 0) bytes.EndFrameBefore(At(c.sendUs).monotonic);
    bytes.Append(std::string(c.size, 'r'), At(c.sinceUs));
    ASSERT_EQ(bytes.Frames().Count(), c.newFrame ? 2u : 1u) << c.what;
    if (c.newFrame) {
      EXPECT_EQ(bytes.Frames().At(1).gap, microseconds(c.sinceUs)) << c.what;
    }
  }
}

// The gap before frame i (> 0) in the test below: scattered, steady,
// alternating, jittered, and once a quiet time of days.
int64_t TestGap(int i) {
  if (i < 1500) return 1750 + (i * 7919) % 90000;
  if (i < 3000) return 2000;
  if (i < 4500) return i % 2 ? 2000 : 50000;
  if (i == 4600) return int64_t{3} * 24 * 3600 * 1'000'000;
  return 2000 + int64_t((i * 2654435761u) % 61) - 30;
}

TEST(FrameIndex, FindsEveryFrameAcrossCheckpointsAndStartsAnewAfterClear) {
  // Frames of one byte and one read, and of 2 or 3 bytes, some of two reads.
  ReceivedBytes bytes;
  bytes.SetFrameGap(microseconds(1750));
  std::vector<Frame> expected;
  int64_t us = 0;
  for (int i = 0; i < 12 * int(FrameIndex::kFramesPerCheckpoint) + 17; ++i) {
    const int64_t gap = TestGap(i);
    us += gap;
    Frame f;
    f.offset = bytes.Size();
    f.size = i % 7 == 0 ? 2 + i % 2 : 1;
    f.monotonic = At(us).monotonic;
    f.wall = At(us).wall;
    f.gap = i == 0 ? std::nullopt : std::optional<microseconds>(gap);
    bytes.Append(std::string(f.size, char('a' + i % 26)), At(us));
    if (i % 5 == 0) {
      us += 1000;  // a second read of the same frame
      bytes.Append("+", At(us));
      ++f.size;
    }
    expected.push_back(f);
  }
  const FrameIndex& frames = bytes.Frames();
  ASSERT_EQ(frames.Count(), expected.size());
  const auto same = [](const Frame& got, const Frame& want) {
    return got.offset == want.offset && got.size == want.size && got.monotonic == want.monotonic &&
           got.wall == want.wall && got.gap == want.gap;
  };
  FrameIndex::Reader reader(frames, 0);
  Frame got;
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_TRUE(reader.Next(got) && same(got, expected[i])) << i;
  EXPECT_FALSE(reader.Next(got));
  for (size_t i = 0; i < expected.size(); i += 37) {
    EXPECT_TRUE(same(frames.At(i), expected[i])) << i;
    EXPECT_EQ(frames.FrameOf(expected[i].offset + expected[i].size - 1), i);
  }
  // A few bytes a frame, not a record per byte.
  EXPECT_LT(frames.MemoryBytes(), 6 * frames.Count());

  bytes.Clear();
  bytes.Append("z", At(us + 10));
  ASSERT_EQ(frames.Count(), 1u);
  EXPECT_EQ(frames.At(0).gap, std::nullopt);
  EXPECT_EQ(frames.At(0).size, 1u);
}

TEST(ReceivedBytes, KeepsBytesAcrossChunks) {
  ReceivedBytes bytes;
  std::string all;
  for (int i = 0; i < 3000; ++i) {
    const std::string piece(997, char(i));
    bytes.Append(piece);
    all += piece;
  }
  ASSERT_EQ(bytes.Size(), all.size());
  for (size_t at : {size_t{0}, size_t{1} << 20, (size_t{1} << 20) - 3, all.size() - 5})
    EXPECT_EQ(bytes.Copy(at, 10), all.substr(at, 10)) << at;
  EXPECT_EQ(bytes.At(all.size() - 1), all.back());
  EXPECT_EQ(bytes.Copy(all.size(), 4), "");
}

TEST(ReceivedBytes, ASnapshotKeepsWhatWasHeldWhileTheBytesGrowAndAreCleared) {
  using std::chrono::microseconds;
  ReceivedBytes bytes;
  bytes.SetFrameGap(microseconds(1750));
  Arrival arrival = Arrival::Now();
  std::string all;
  for (int i = 0; i < 1500; ++i) {  // past a chunk, the last frame still open
    const std::string piece(1000 + i % 3, char('a' + i % 26));
    arrival.monotonic += microseconds(i % 2 ? 100 : 5000);
    bytes.Append(piece, arrival);
    all += piece;
  }
  const ReceivedBytes snapshot = bytes.Snapshot();
  const size_t frames = bytes.Frames().Count();
  const Frame lastFrame = bytes.Frames().At(frames - 1);

  bytes.Append("more", arrival);  // into the same chunk and frame
  arrival.monotonic += microseconds(9000);
  bytes.Append("next", arrival);
  EXPECT_EQ(bytes.Frames().Count(), frames + 1);
  bytes.Clear();
  bytes.Append(std::string(3000, 'z'));

  ASSERT_EQ(snapshot.Size(), all.size());
  EXPECT_EQ(snapshot.Copy(0, all.size()), all);
  ASSERT_EQ(snapshot.Frames().Count(), frames);
  const Frame last = snapshot.Frames().At(frames - 1);
  EXPECT_EQ(last.offset, lastFrame.offset);
  EXPECT_EQ(last.size, lastFrame.size);
  EXPECT_EQ(last.gap, lastFrame.gap);
}

// Past the history limit the oldest chunks go; the frames that hold what
// stays keep their numbers, offsets and times, and a snapshot keeps its own.
TEST(ReceivedBytes, OwnEchoMarksGoWithTheHistoryAndASnapshotSharesThem) {
  ReceivedBytes bytes;
  const auto send = [&](size_t k) {
    bytes.Append("echo", At(int64_t(k) * 100), true);
    bytes.Append("echo", At(int64_t(k) * 100 + 1), true);  // one range with the read before
    bytes.Append("reply", At(int64_t(k) * 100 + 50));
  };
  size_t k = 0;
  for (; k < 200'000; ++k)
    send(k);
  bytes.DropOldest(ReceivedBytes::kChunkBytes);
  const size_t heldAfterFirstDrop = bytes.OwnEchoMemoryBytes();
  for (; k < 1'000'000; ++k) {
    send(k);
    if (k % 10'000 == 0) bytes.DropOldest(ReceivedBytes::kChunkBytes);
  }
  bytes.DropOldest(ReceivedBytes::kChunkBytes);
  EXPECT_LT(bytes.OwnEchoMemoryBytes(), 2 * heldAfterFirstDrop);
  const ReceivedBytes snapshot = bytes.Snapshot();
  send(k);
  for (const ReceivedBytes* held : {static_cast<const ReceivedBytes*>(&bytes), &snapshot}) {
    const size_t last = snapshot.Size() - 13;  // the last send's first byte
    EXPECT_TRUE(held->OwnEcho(last));
    EXPECT_TRUE(held->OwnEcho(last + 7));
    EXPECT_FALSE(held->OwnEcho(last + 8));
    EXPECT_TRUE(held->AnyOwnEcho(held->Begin(), held->Begin() + 13));
  }
  EXPECT_TRUE(bytes.OwnEcho(bytes.Size() - 6));
  EXPECT_FALSE(snapshot.AnyOwnEcho(snapshot.Size(), bytes.Size()));
}

TEST(ReceivedBytes, DropsTheOldestWholeChunksAndTheFramesBeforeThem) {
  const size_t chunk = ReceivedBytes::kChunkBytes;
  for (const size_t frameBytes : {size_t{16}, size_t{1000}, size_t{3} * chunk}) {
    SCOPED_TRACE(frameBytes);
    ReceivedBytes bytes;
    bytes.SetFrameGap(microseconds(1750));
    std::vector<Frame> expected;
    std::string all;
    int64_t us = 0;
    while (all.size() < 6 * chunk + 100) {
      const std::string piece(std::min(frameBytes, size_t{1} << 16), char('a' + all.size() % 23));
      const bool startsFrame = all.size() % frameBytes == 0;
      us += startsFrame ? 2000 : 1;
      if (startsFrame) expected.push_back({all.size(), 0, At(us).monotonic, At(us).wall, {}});
      bytes.Append(piece, At(us));
      all += piece;
      expected.back().size += piece.size();
    }
    const ReceivedBytes snapshot = bytes.Snapshot();
    const size_t memoryBefore = bytes.Frames().MemoryBytes();

    bytes.DropOldest(2 * chunk + 50);  // 4 chunks go, 2 and a part stay
    EXPECT_EQ(bytes.Begin(), 4 * chunk);
    bytes.DropOldest(2 * chunk + 50);  // nothing more
    EXPECT_EQ(bytes.Begin(), 4 * chunk);
    EXPECT_EQ(bytes.Copy(bytes.Begin(), all.size()), all.substr(4 * chunk));
    EXPECT_EQ(bytes.Copy(0, 10), "");
    const FrameIndex& frames = bytes.Frames();
    const size_t first = frames.FrameOf(bytes.Begin());
    EXPECT_LE(frames.First(), first);
    EXPECT_LE(expected[first].offset, bytes.Begin());
    EXPECT_GT(expected[first].offset + expected[first].size, bytes.Begin());
    FrameIndex::Reader reader(frames, first);
    Frame got;
    for (size_t i = first; i < expected.size(); ++i) {
      ASSERT_TRUE(reader.Next(got)) << i;
      ASSERT_EQ(got.offset, expected[i].offset) << i;
      ASSERT_EQ(got.size, expected[i].size) << i;
      ASSERT_EQ(got.monotonic, expected[i].monotonic) << i;
    }
    if (frameBytes == 16) {
      EXPECT_LT(frames.MemoryBytes(), memoryBefore / 2);
    }

    EXPECT_EQ(snapshot.Begin(), 0u);
    EXPECT_EQ(snapshot.Copy(0, all.size()), all);
    bytes.Clear();
    EXPECT_EQ(bytes.Begin(), 0u);
  }
}

}  // namespace
