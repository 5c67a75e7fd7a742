// What the views make of frames: text lines, hex rows, UTF-8 characters and
// the clipboard texts.
#include <gtest/gtest.h>

#include <regex>

#include "received/framestamp.h"
#include "support/receivedreads.h"
#include "views/bytetext.h"
#include "views/hexrows.h"
#include "views/selectiontext.h"
#include "views/textlines.h"

namespace {

using std::chrono::microseconds;

// Each case runs through both DecodeBytes and AppendAsUtf8, so the text on screen and the text
// copied out must agree on every replacement, not just on valid input.
TEST(Utf8Text, ShowsValidSequencesAndEachBrokenOneAsAReplacement) {
  const QString r = QString(QChar(0xFFFD));
  // A byte that cannot go on with the sequence before it gets a replacement of its own, while a
  // good beginning that is cut off gets one for the whole of it. So C0 80 gives two and ED A0 80
  // three, since A0 may not follow ED, but E2 82 before an x gives one. A zero byte is shown as
  // the sign U+2205.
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
    std::string utf8;
    AppendAsUtf8(utf8, bytes, TextEncoding::Utf8);
    EXPECT_EQ(QString::fromStdString(utf8), text) << testing::PrintToString(bytes);
  }
  // Latin-1: a byte a character; an incomplete sequence at the end may still grow.
  EXPECT_EQ(DecodeBytes("\xC3\xA4", TextEncoding::Latin1, false).text, "\u00C3\u00A4");
  // With the last argument true, the unfinished E2 82 at the end yields nothing at all, not a
  // replacement, because its third byte may come with the next read.
  const DecodedText cut = DecodeBytes("ab\xE2\x82", TextEncoding::Utf8, true);
  EXPECT_EQ(cut.text, "ab");
  // byteOf holds the byte at which each character begins: x at 0 and the euro sign at 1. The
  // sign's three bytes make one entry, and no entry follows for the end.
  EXPECT_EQ(DecodeBytes("x\xE2\x82\xAC", TextEncoding::Utf8, false).byteOf,
            (std::vector<uint32_t>{0, 1}));
}

TEST(TextLines, EachFrameStartsALineAndLineBreaksInsideAFrameStillBreak) {
  // The reads at 20000 and 20001 are 1 µs apart and so share a frame; the CR ending one and the LF
  // opening the other must count as a single break. The frame holding only CR LF follows "cd",
  // which has no break of its own, and so gives an empty line.
  const Received r(4000, {{0, "ab\r\ncd"},
                          {10000, "\r\n"},
                          {20000, "ef\r"},
                          {20001, "\ngh"},
                          {30000, "i\n"},
                          {40000, "j"}});
  TextLineIndex index;
  index.SetOptions({true, false});
  index.Update(r.bytes);
  std::vector<std::string> lines;
  for (size_t i = 0; i < index.LineCount(); ++i)
    lines.push_back(index.LineText(r.bytes, i));
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd", "", "ef", "gh", "i", "j"}));

  // The same bytes are indexed again under new options, so Update must rebuild rather than keep
  // the old lines. Without frames, the lone CR LF merely ends "cd", and "gh" runs on into "i".
  index.SetOptions({false, false});
  index.Update(r.bytes);
  lines.clear();
  for (size_t i = 0; i < index.LineCount(); ++i)
    lines.push_back(index.LineText(r.bytes, i));
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd", "ef", "ghi", "j"}));
}

// The ten A's have no line break after them; only the frame that B starts, 10 ms later, ends their
// row. If the length were taken at line breaks alone, the longest would come out as 1.
TEST(TextLines, TheLongestLineCountsARowThatAFrameStartEnds) {
  // Indexed once at the end, and after each read.
  for (bool eachRead : {false, true}) {
    ReceivedBytes bytes;
    bytes.SetFrameGap(microseconds(4000));
    TextLineIndex index;
    index.SetOptions({true, false});
    for (const auto& [us, piece] : {std::pair{0, "AAAAAAAAAA"}, std::pair{10000, "B"}}) {
      bytes.Append(piece, At(us));
      if (eachRead) index.Update(bytes);
    }
    index.Update(bytes);
    EXPECT_EQ(index.LongestLine(), 10u) << (eachRead ? "after each read" : "at once");
  }
}

// The leading "a" puts every two-byte character at an odd offset, so the wrap column falls inside
// one. The first line then takes that character whole and is one byte longer than the limit.
TEST(TextLines, Utf8WrapsLongLinesBetweenCharacters) {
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

// Line-test fills of continuation bytes are no characters: they wrap at the
// column limit like any bytes, however much of them arrives.
TEST(TextLines, Utf8WrapsRunsOfStrayContinuationBytes) {
  const size_t wrap = TextLineIndex::kWrapColumn;
  // The third fill starts with a cut-off sequence before its stray bytes. The last has 5000 lead
  // bytes without a continuation, then 5000 continuations, of which only the first completes a
  // character.
  const std::string fills[] = {std::string(5000, '\xAA'), std::string(5000, '\x80'),
                               "\xE2\x82" + std::string(5000, '\xBF'),
                               std::string(5000, '\xC3') + std::string(5000, '\xA4')};
  for (const std::string& fill : fills) {
    ReceivedBytes bytes;
    TextLineIndex index;
    index.SetOptions({false, true});
    // Pieces of 333 bytes, with an Update after each, make the index resume in the middle of a
    // run, where it must not lose count of the column.
    for (size_t at = 0; at < fill.size(); at += 333) {
      bytes.Append(std::string_view(fill).substr(at, 333));
      index.Update(bytes);
    }
    // A UTF-8 character has at most four bytes, so finishing one begun before the limit adds three
    // at most.
    EXPECT_LE(index.LongestLine(), wrap + 3);
    std::string joined;
    for (size_t i = 0; i < index.LineCount(); ++i) {
      const std::string text = index.LineText(bytes, i);
      EXPECT_LE(text.size(), wrap + 3) << i;
      joined += text;
    }
    EXPECT_EQ(joined, fill);
    EXPECT_GE(index.LineCount(), fill.size() / (wrap + 3));
  }
}

TEST(HexRows, AFrameIsAGroupOfRows) {
  // The last two reads are 100 µs apart, under the gap of 4000, and form one frame. At four bytes
  // a row the ten-byte frame takes three rows, the last of them short, and the others one each;
  // with frames off, the 14 bytes fill four rows.
  const Received r(4000, {{0, "0123456789"}, {10000, "ab"}, {20000, "c"}, {20100, "d"}});
  HexRowIndex rows;
  rows.Configure(4, true);
  rows.Update(r.bytes);
  ASSERT_EQ(rows.RowCount(r.bytes), 5u);
  const std::pair<size_t, size_t> expected[] = {{0, 4}, {4, 8}, {8, 10}, {10, 12}, {12, 14}};
  for (size_t i = 0; i < 5; ++i) {
    const HexRowIndex::Range row = rows.Row(r.bytes, i);
    EXPECT_EQ(std::make_pair(row.begin, row.end), expected[i]) << i;
    EXPECT_EQ(row.startsFrame, i == 0 || i >= 3) << i;
  }
  rows.Configure(4, false);
  rows.Update(r.bytes);
  EXPECT_EQ(rows.RowCount(r.bytes), 4u);
}

TEST(SelectionText, HexAndTextAsShownWithAFrameALine) {
  // The two bytes of "ä" come in separate reads of one frame, so a decoder working read by read
  // would break the character.
  const Received r(
      4000, {{0, "ab\r\n"}, {10000, "\xC3"}, {10001, std::string("\xA4\0x", 3)}, {20000, "y"}});
  ViewSettings plain;
  EXPECT_EQ(HexSelectionText(r.bytes, 0, r.bytes.Size(), plain).toStdString(),
            "61 62 0D 0A C3 A4 00 78 79 ");
  EXPECT_EQ(TextSelectionText(r.bytes, 0, r.bytes.Size(), plain).toStdString(),
            "ab\r\n\xC3\x83\xC2\xA4\xE2\x88\x85xy");

  // The selection starts inside the first frame. Hex puts a line break before each later frame,
  // but text adds one only where the frame before did not end in a break of its own: none after CR
  // LF, one before "y".
  ViewSettings frames;
  frames.frames = true;
  frames.encoding = TextEncoding::Utf8;
  EXPECT_EQ(HexSelectionText(r.bytes, 1, r.bytes.Size(), frames).toStdString(),
            "62 0D 0A \nC3 A4 00 78 \n79 ");
  EXPECT_EQ(TextSelectionText(r.bytes, 1, r.bytes.Size(), frames).toStdString(),
            "b\r\n\xC3\xA4\xE2\x88\x85x\ny");

  // The gap runs from the last read of the frame before, not from its start: 20000 less 10001
  // gives 9.999 ms. The first line shows its gap too, though the frame it is measured from is not
  // selected.
  frames.timestamps = true;
  const std::string hex = HexSelectionText(r.bytes, 4, 9, frames).toStdString();
  EXPECT_TRUE(std::regex_match(hex, std::regex(R"(\d\d:\d\d:\d\d\.010 \+   10\.000 ms C3 A4 00 78 )"
                                               R"(\n\d\d:\d\d:\d\d\.020 \+    9\.999 ms 79 )")))
      << hex;
}

}  // namespace
