// The views when the oldest bytes are dropped past the history limit: what
// stays shows as it did, rows keep their place, and selections hold.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "support/receivedreads.h"
#include "views/byteviews.h"

namespace {

const size_t kChunk = ReceivedBytes::kChunkBytes;

// Lines of mixed length and breaks, some longer than the wrap column, in
// frames of a few lines each; `total` bytes.
void Fill(ReceivedBytes& bytes, size_t total) {
  bytes.SetFrameGap(std::chrono::microseconds(1750));
  int64_t us = 0;
  for (int i = 0; bytes.Size() < total; ++i) {
    std::string line(size_t(i * 7919 % 97 + (i % 50 ? 0 : 1200)), char('a' + i % 26));
    line += i % 3 ? "\r\n" : "\n";
    us += i % 5 ? 10 : 5000;  // every fifth line starts a frame
    bytes.Append(line, At(us));
  }
}

// The lines from `first` on: the first hundred, then every 37th, and the last.
std::vector<std::string> TextLines(const ReceivedBytes& bytes, const TextLineIndex& index,
                                   size_t first) {
  std::vector<std::string> lines;
  for (size_t i = first; i < index.LineCount(); i += i < first + 100 ? 1 : 37)
    lines.push_back(index.LineText(bytes, i));
  lines.push_back(index.LineText(bytes, index.LineCount() - 1));
  return lines;
}

std::vector<std::pair<size_t, size_t>> HexRows(const ReceivedBytes& bytes, const HexRowIndex& rows,
                                               size_t first) {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = first; i < rows.RowCount(bytes); i += i < first + 100 ? 1 : 37) {
    const HexRowIndex::Range row = rows.Row(bytes, i);
    out.push_back({row.begin, row.end});
  }
  return out;
}

// The lines and rows after a drop are those the undropped bytes have from
// the first that lies wholly in what stays; also when the index missed the
// drop and bytes it never saw are gone.
TEST(History, IndexesKeepTheLinesAndRowsOfWhatStays) {
  ReceivedBytes all;
  Fill(all, 4 * kChunk + 123);
  for (const bool frames : {false, true})
    for (const bool utf8 : {false, true}) {
      SCOPED_TRACE(testing::Message() << "frames " << frames << " utf8 " << utf8);
      ReceivedBytes kept;
      Fill(kept, 4 * kChunk + 123);
      TextLineIndex whole, trimmed;
      whole.SetOptions({frames, utf8});
      trimmed.SetOptions({frames, utf8});
      whole.Update(all);
      trimmed.Update(kept);
      kept.DropOldest(2 * kChunk);
      trimmed.Update(kept);
      ASSERT_EQ(kept.Begin(), 2 * kChunk);
      EXPECT_EQ(whole.LineCount(), trimmed.LineCount());
      ASSERT_GT(trimmed.FirstLine(), 0u);
      EXPECT_EQ(TextLines(kept, trimmed, trimmed.FirstLine()),
                TextLines(all, whole, trimmed.FirstLine()));
      EXPECT_GE(trimmed.Line(kept, trimmed.FirstLine()).begin, kept.Begin());
      EXPECT_LT(trimmed.Line(kept, trimmed.FirstLine()).begin, kept.Begin() + 32 * 1400);

      HexRowIndex wholeRows, trimmedRows;
      wholeRows.Configure(64, frames);
      trimmedRows.Configure(64, frames);
      wholeRows.Update(all);
      trimmedRows.Update(kept);
      const size_t first = trimmedRows.FirstRow();
      ASSERT_EQ(wholeRows.RowCount(all), trimmedRows.RowCount(kept));
      EXPECT_EQ(HexRows(kept, trimmedRows, first), HexRows(all, wholeRows, first));
      EXPECT_GE(trimmedRows.Row(kept, first).begin, kept.Begin());
      EXPECT_LT(wholeRows.Row(all, first - 1).begin, kept.Begin());
    }

  // An index that never saw the bytes now dropped starts a line where they end.
  ReceivedBytes late;
  Fill(late, 4 * kChunk);
  late.DropOldest(kChunk);
  TextLineIndex index;
  index.Update(late);
  EXPECT_EQ(index.Line(late, index.FirstLine()).begin, late.Begin());
  EXPECT_EQ(index.LineText(late, index.LineCount() - 1), "");
  HexRowIndex rows;
  rows.Configure(16, true);
  rows.Update(late);
  EXPECT_GE(rows.Row(late, rows.FirstRow()).begin, late.Begin());
}

struct Views {
  ReceivedBytes bytes;
  ByteTextView text{bytes};
  ByteHexView hex{bytes};
  Views() {
    text.resize(400, 200);
    hex.resize(400, 200);
    text.show();
    hex.show();
  }
  void Changed() {
    text.BytesChanged();
    hex.BytesChanged();
  }
};

// A view scrolled back keeps showing the same rows as the top goes; one that
// follows stays at the newest; a selection keeps what of it stays.
TEST(History, ViewsKeepTheirRowsInSightAndTheSelectionOfWhatStays) {
  Views v;
  Fill(v.bytes, 3 * kChunk);
  v.Changed();
  ByteView* views[] = {&v.text, &v.hex};
  QStringList shown[2];
  for (int i = 0; i < 2; ++i) {
    views[i]->verticalScrollBar()->setValue(views[i]->verticalScrollBar()->maximum() * 3 / 4);
    shown[i] = views[i]->VisibleLines();
  }
  v.hex.Select(kChunk / 2, 2 * kChunk + 10);
  v.text.SelectAll();

  Fill(v.bytes, 4 * kChunk);
  v.bytes.DropOldest(2 * kChunk);
  ASSERT_EQ(v.bytes.Begin(), 2 * kChunk);
  v.Changed();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(views[i]->VisibleLines(), shown[i]) << i;
    EXPECT_FALSE(views[i]->FollowsNewest()) << i;
  }
  EXPECT_EQ(v.hex.Selection(), std::make_pair(2 * kChunk, 2 * kChunk + 10));
  EXPECT_EQ(v.text.Selection().first, 2 * kChunk);
  v.text.SelectAll();
  EXPECT_EQ(v.text.Selection(), std::make_pair(v.bytes.Begin(), v.bytes.Size()));
  EXPECT_EQ(v.hex.SelectionText().size(), 30u);

  // Following: the newest rows stay in sight.
  for (ByteView* view : views)
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  Fill(v.bytes, 5 * kChunk);
  v.bytes.DropOldest(kChunk);
  v.Changed();
  for (ByteView* view : views) {
    EXPECT_TRUE(view->FollowsNewest());
    EXPECT_FALSE(view->VisibleLines().isEmpty());
  }
}

}  // namespace
