// Framing of received bytes by idle gaps, and what the views make of frames:
// text lines, hex rows, UTF-8 characters and the clipboard texts.
#include <gtest/gtest.h>

#include <regex>

#include "app/bytetext.h"
#include "app/frameindex.h"
#include "app/framestamp.h"
#include "app/hexrows.h"
#include "app/selectiontext.h"
#include "app/textlines.h"

namespace {

using std::chrono::microseconds;

// A read taken `us` microseconds after an arbitrary start.
Arrival At(int64_t us) {
  // Both clocks move by the same amount from fixed starts. The wall start is a whole second, so
  // the fraction shown is `us` itself: 115000 us reads as .115 whatever the time zone.
  return {std::chrono::steady_clock::time_point(microseconds(1'000'000'000 + us)),
          std::chrono::system_clock::time_point(microseconds(1'765'000'000'000'000 + us))};
}

// Bytes received as (microseconds, piece) reads, with frame gap `gapUs`.
struct Received {
  ReceivedBytes bytes;
  Received(int64_t gapUs, std::initializer_list<std::pair<int64_t, std::string>> reads) {
    // The gap is set before the first Append, since each read is judged against it as it arrives.
    bytes.SetFrameGap(microseconds(gapUs));
    for (const auto& [us, piece] : reads)
      bytes.Append(piece, At(us));
  }
  std::vector<std::string> FrameBytes() const {
    std::vector<std::string> out;
    // Walks the frames in order from number 0; each frame carries only its place and size, so the
    // bytes are fetched from the store.
    FrameIndex::Reader reader(bytes.Frames(), 0);
    Frame frame;
    while (reader.Next(frame))
      out.push_back(bytes.Copy(frame.offset, frame.size));
    return out;
  }
};

TEST(FrameGap, IsThreeAndAHalfCharacterTimesOr175MsAbove19200OrTheUsersChoice) {
  // The numbers come out with 11 bits a character: 3.5 * 11 = 38.5 bits, which take 4010 us at
  // 9600 baud and 2005 us at 19200. Above that the gap stays at 1750 us. A choice other than 0 is
  // in milliseconds and replaces the computed gap.
  EXPECT_EQ(FrameGapFor(9600, 0), microseconds(4010));
  EXPECT_EQ(FrameGapFor(19200, 0), microseconds(2005));
  EXPECT_EQ(FrameGapFor(19201, 0), microseconds(1750));
  EXPECT_EQ(FrameGapFor(12000000, 0), microseconds(1750));
  EXPECT_EQ(FrameGapFor(9600, 2.5), microseconds(2500));
}

TEST(FrameIndex, AReadAfterAQuietGapOfAtLeastTheFrameGapStartsAFrame) {
  // Gap 4000 us: quiet times just below and at it, measured from the last read.
  const Received r(4000, {{0, "ab"},
                          {3000, "c"},
                          {6999, "d"},    // 3999 after the last read: same frame
                          {10999, "ef"},  // 4000: a new frame
                          {10999 + 4001, "g"},
                          {10999 + 4001 + 100000, "h"}});
  // "d" comes 6999 us after the frame began and still belongs to it, because the quiet time counts
  // from the latest read, not from the frame's start.
  EXPECT_EQ(r.FrameBytes(), (std::vector<std::string>{"abcd", "ef", "g", "h"}));
  const FrameIndex& frames = r.bytes.Frames();
  ASSERT_EQ(frames.Count(), 4u);
  // The first frame has nothing before it to measure from, so its gap is unset rather than zero.
  EXPECT_EQ(frames.At(0).gap, std::nullopt);
  EXPECT_EQ(frames.At(1).gap, microseconds(4000));
  EXPECT_EQ(frames.At(2).gap, microseconds(4001));
  EXPECT_EQ(frames.At(3).gap, microseconds(100000));
  EXPECT_EQ(frames.At(1).monotonic, At(10999).monotonic);
  EXPECT_EQ(frames.At(3).wall, At(10999 + 4001 + 100000).wall);
  EXPECT_EQ(FrameGapText(frames.At(1)), "+    4.000 ms");
  EXPECT_EQ(FrameGapText(frames.At(3)), "+  100.000 ms");
  // An unset gap gives blanks as wide as a gap's text, 13 characters, which keeps the columns
  // aligned.
  EXPECT_EQ(FrameGapText(frames.At(0)), std::string(13, ' '));
  EXPECT_TRUE(std::regex_match(FrameTimeText(frames.At(3)), std::regex(R"(\d\d:\d\d:\d\d\.115)")));
}

TEST(FrameIndex, TheBytesOfAReadTookTheirTimeOnTheWireBeforeIt) {
  // 9600 baud, read every 10 ms by a timer: 10 bytes took 10.4 ms on the
  // wire, so the line was never quiet; 2 bytes after 10 ms leave 8 ms quiet.
  ReceivedBytes bytes;
  bytes.SetFrameGap(FrameGapFor(9600, 0));
  // With a byte time of 1041 us, the second read accounts for 10410 us of the 10000 since the
  // first, so no quiet time is left. The third accounts for 2082 us, which leaves 7918, more than
  // the gap of 4010, and a frame starts.
  bytes.SetByteTime(ByteTimeFor(9600));
  EXPECT_EQ(ByteTimeFor(9600), microseconds(1041));
  bytes.Append("0123456789", At(0));
  bytes.Append("abcdefghij", At(10000));
  bytes.Append("kl", At(20000));
  ASSERT_EQ(bytes.Frames().Count(), 2u);
  EXPECT_EQ(bytes.Frames().At(1).offset, 20u);
  // The byte time only decides where a frame starts. The gap it reports is still the full time
  // between the two reads.
  EXPECT_EQ(bytes.Frames().At(1).gap, microseconds(10000));  // as measured
}

// The gap before frame i (> 0) in the test below: scattered, steady,
// alternating, jittered, and once a quiet time of days.
int64_t TestGap(int i) {
  // Every gap made here is at least the 1750 us the test sets as frame gap, so each i starts a
  // frame. The smallest is 1750 itself, at the bottom of this range, and the jittered ones stay
  // within 2000 ± 30.
  if (i < 1500) return 1750 + (i * 7919) % 90000;
  if (i < 3000) return 2000;
  if (i < 4500) return i % 2 ? 2000 : 50000;
  // Three days are 259,200,000,000 us, more than 32 bits hold, hence the 64-bit factor.
  if (i == 4600) return int64_t{3} * 24 * 3600 * 1'000'000;
  return 2000 + int64_t((i * 2654435761u) % 61) - 30;
}

TEST(FrameIndex, FindsEveryFrameAcrossCheckpointsAndStartsAnewAfterClear) {
  // Frames of one byte and one read, and of 2 or 3 bytes, some of two reads.
  ReceivedBytes bytes;
  bytes.SetFrameGap(microseconds(1750));
  std::vector<Frame> expected;
  int64_t us = 0;
  // Runs past twelve checkpoints and 17 frames into the next, so the lookups also cover a last
  // stretch that is not full.
  for (int i = 0; i < 12 * int(FrameIndex::kFramesPerCheckpoint) + 17; ++i) {
    const int64_t gap = TestGap(i);
    us += gap;
    Frame f;
    f.offset = bytes.Size();
    // For i = 7 this gives 3 bytes, for i = 14 it gives 2, and otherwise 1 unless i is a multiple
    // of 7.
    f.size = i % 7 == 0 ? 2 + i % 2 : 1;
    f.monotonic = At(us).monotonic;
    f.wall = At(us).wall;
    f.gap = i == 0 ? std::nullopt : std::optional<microseconds>(gap);
    bytes.Append(std::string(f.size, char('a' + i % 26)), At(us));
    if (i % 5 == 0) {
      // 1000 us is below the frame gap, so the "+" joins the frame. As `us` moves on too, the next
      // gap counts from this second read.
      us += 1000;  // a second read of the same frame
      bytes.Append("+", At(us));
      ++f.size;
    }
    expected.push_back(f);
  }
  // The reference is used again after Clear, so it has to go on showing the index of the same
  // store.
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
  // Steps of 37 reach frames at varying distances from a checkpoint, by number and by the offset
  // of their last byte, where an error of one would land in the next frame.
  for (size_t i = 0; i < expected.size(); i += 37) {
    EXPECT_TRUE(same(frames.At(i), expected[i])) << i;
    EXPECT_EQ(frames.FrameOf(expected[i].offset + expected[i].size - 1), i);
  }
  // A few bytes a frame, not a record per byte.
  EXPECT_LT(frames.MemoryBytes(), 6 * frames.Count());

  bytes.Clear();
  // Only 10 us after the last read, far below the frame gap, yet it begins frame 0 with no gap:
  // Clear also forgets when the last read came.
  bytes.Append("z", At(us + 10));
  ASSERT_EQ(frames.Count(), 1u);
  EXPECT_EQ(frames.At(0).gap, std::nullopt);
  EXPECT_EQ(frames.At(0).size, 1u);
}

TEST(Utf8Text, ShowsValidSequencesAndEachBrokenOneAsAReplacement) {
  const QString r = QString(QChar(0xFFFD));
  const std::pair<std::string, QString> cases[] = {
      {"a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80",
       QString("a\u00E4\u20AC") + QString::fromUcs4(U"\U0001F600")},
      {"\xFF", r},
      {"\xC0\x80", r + r},                  // overlong
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xE2\x82x", r + "x"},               // cut short
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {std::string("\0", 1), QString(QChar(0x2205))},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(DecodeBytes(bytes, TextEncoding::Utf8, false).text, text)
        << testing::PrintToString(bytes);
    // The same bytes go through the second conversion, which must agree with the decoder,
    // replacements and the sign for a zero byte included.
    std::string utf8;
    AppendAsUtf8(utf8, bytes, TextEncoding::Utf8);
    EXPECT_EQ(QString::fromStdString(utf8), text) << testing::PrintToString(bytes);
  }
  // Latin-1: a byte a character; an incomplete sequence at the end may still grow.
  EXPECT_EQ(DecodeBytes("\xC3\xA4", TextEncoding::Latin1, false).text, "\u00C3\u00A4");
  // With true as the last argument the unfinished two bytes are held back. With false, as in the
  // cases above, they would show as a replacement.
  const DecodedText cut = DecodeBytes("ab\xE2\x82", TextEncoding::Utf8, true);
  EXPECT_EQ(cut.text, "ab");
  // There is an entry for each character, giving the byte it starts at: "x" at 0 and the
  // three-byte euro sign at 1.
  EXPECT_EQ(DecodeBytes("x\xE2\x82\xAC", TextEncoding::Utf8, false).byteOf,
            (std::vector<uint32_t>{0, 1}));
}

TEST(TextLines, EachFrameStartsALineAndLineBreaksInsideAFrameStillBreak) {
  const Received r(4000, {{0, "ab\r\ncd"},
                          {10000, "\r\n"},
                          {20000, "ef\r"},
                          {20001, "\ngh"},
                          {30000, "i\n"},
                          {40000, "j"}});
  TextLineIndex index;
  // The first option starts a line at each frame and the second reads the bytes as UTF-8.
  index.SetOptions({true, false});
  index.Update(r.bytes);
  std::vector<std::string> lines;
  for (size_t i = 0; i < index.LineCount(); ++i)
    lines.push_back(index.LineText(r.bytes, i));
  // The frame holding only a line break makes the empty line. The CR and LF that came in two reads
  // of one frame count as one break, and the break ending "i" adds no empty line before "j".
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd", "", "ef", "gh", "i", "j"}));

  index.SetOptions({false, false});
  index.Update(r.bytes);
  lines.clear();
  for (size_t i = 0; i < index.LineCount(); ++i)
    lines.push_back(index.LineText(r.bytes, i));
  // With frames off, the break from the second frame ends "cd", and "gh" runs on into the "i" of
  // the next frame.
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd", "ef", "ghi", "j"}));
}

TEST(TextLines, Utf8WrapsLongLinesBetweenCharacters) {
  // The single "a" puts the two-byte characters at odd offsets, so a cut at exactly the wrap
  // column would split one. The first line therefore takes one byte more.
  std::string line = "a";
  for (int i = 0; i < 300; ++i)
    line += "\xC3\xA4";
  ReceivedBytes bytes;
  bytes.Append(line);
  TextLineIndex index;
  index.SetOptions({false, true});
  index.Update(bytes);
  ASSERT_EQ(index.LineCount(), 2u);
  EXPECT_EQ(index.LineText(bytes, 0).size(), TextLineIndex::kWrapColumn + 1);
  EXPECT_EQ(index.LineText(bytes, 1), line.substr(TextLineIndex::kWrapColumn + 1));
}

TEST(HexRows, AFrameIsAGroupOfRows) {
  const Received r(4000, {{0, "0123456789"}, {10000, "ab"}, {20000, "c"}, {20100, "d"}});
  HexRowIndex rows;
  rows.Configure(4, true);
  rows.Update(r.bytes);
  ASSERT_EQ(rows.RowCount(r.bytes), 5u);
  // The ten-byte frame fills two rows of 4 and leaves one of 2, and the next frame starts a new
  // row instead of filling it up. "c" and "d" are 100 us apart and share a row.
  const std::pair<size_t, size_t> expected[] = {{0, 4}, {4, 8}, {8, 10}, {10, 12}, {12, 14}};
  for (size_t i = 0; i < 5; ++i) {
    const HexRowIndex::Range row = rows.Row(r.bytes, i);
    EXPECT_EQ(std::make_pair(row.begin, row.end), expected[i]) << i;
    EXPECT_EQ(row.startsFrame, i == 0 || i >= 3) << i;
  }
  rows.Configure(4, false);
  rows.Update(r.bytes);
  // Without frames the 14 bytes run on: three full rows and one of 2.
  EXPECT_EQ(rows.RowCount(r.bytes), 4u);
}

TEST(SelectionText, HexAndTextAsShownWithAFrameALine) {
  const Received r(
      4000, {{0, "ab\r\n"}, {10000, "\xC3"}, {10001, std::string("\xA4\0x", 3)}, {20000, "y"}});
  ViewSettings plain;
  EXPECT_EQ(HexSelectionText(r.bytes, 0, r.bytes.Size(), plain).toStdString(),
            "61 62 0D 0A C3 A4 00 78 79 ");
  // By default each byte is a character, so C3 A4 gives two of them, and the zero byte shows as
  // the empty-set sign.
  EXPECT_EQ(TextSelectionText(r.bytes, 0, r.bytes.Size(), plain).toStdString(),
            "ab\r\n\xC3\x83\xC2\xA4\xE2\x88\x85xy");

  ViewSettings frames;
  frames.frames = true;
  frames.encoding = TextEncoding::Utf8;
  // The selection starts inside the first frame; a line break goes in only where a later frame
  // begins.
  EXPECT_EQ(HexSelectionText(r.bytes, 1, r.bytes.Size(), frames).toStdString(),
            "62 0D 0A \nC3 A4 00 78 \n79 ");
  // The first frame already ends in its own line break and gets no second one, while "x" and "y"
  // need one put between them.
  EXPECT_EQ(TextSelectionText(r.bytes, 1, r.bytes.Size(), frames).toStdString(),
            "b\r\n\xC3\xA4\xE2\x88\x85x\ny");

  frames.timestamps = true;
  // The range starts at the second frame. The last gap counts from the read at 10001 us, so it is
  // 9.999 ms, not 10.
  const std::string hex = HexSelectionText(r.bytes, 4, 9, frames).toStdString();
  EXPECT_TRUE(std::regex_match(hex, std::regex(R"(\d\d:\d\d:\d\d\.010 \+   10\.000 ms C3 A4 00 78 )"
                                               R"(\n\d\d:\d\d:\d\d\.020 \+    9\.999 ms 79 )")))
      << hex;
}

}  // namespace
