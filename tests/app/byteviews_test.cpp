/*
 * Checks the text view and the hex view over one shared byte store. The views do not watch the
 * store: after each Append or Clear both must be told through BytesChanged, which the Views helper
 * does. The tests compare the visible lines, so the results depend on the size given to the views.
 */
#include "app/byteviews.h"

#include <gtest/gtest.h>

#include <QScrollBar>

namespace {

// The store is declared first because both views are constructed with a reference to it and must
// be destroyed before it.
struct Views {
  ReceivedBytes bytes;
  ByteTextView text{bytes};
  ByteHexView hex{bytes};

  Views() {
    text.resize(300, 200);
    hex.resize(300, 200);
  }
  void Receive(std::string_view piece) {
    bytes.Append(piece);
    text.BytesChanged();
    hex.BytesChanged();
  }
  void Clear() {
    bytes.Clear();
    text.BytesChanged();
    hex.BytesChanged();
  }
};

TEST(ByteViews, ShowTextAndHexOfTheSameBytes) {
  Views v;
  v.Receive("0\r\n");
  // The line end opens a new, empty last line.
  EXPECT_EQ(v.text.VisibleLines(), (QStringList{"0", ""}));
  EXPECT_EQ(v.hex.VisibleLines(), (QStringList{"30 0D 0A "}));
}

TEST(ByteViews, ZeroByteShowsAPlaceholderAndTheRestOfTheBatch) {
  Views v;
  // The length is given because a view made from the literal alone would end at the zero byte,
  // after "ab".
  v.Receive(std::string_view("ab\0cd", 5));
  ASSERT_EQ(v.text.VisibleLines().size(), 1);
  EXPECT_EQ(v.text.VisibleLines()[0], QString("ab") + ByteTextView::kZeroBytePlaceholder + "cd");
  EXPECT_EQ(v.hex.VisibleLines(), (QStringList{"61 62 00 63 64 "}));
  EXPECT_EQ(ByteTextView::Display("\xE4"), QString(QChar(0xE4)));  // Latin-1
}

TEST(ByteViews, HexRowsFillTheWidth) {
  Views v;
  // Asked of the view, as it depends on the font; a full row has three characters a byte, as in
  // "41 ".
  const size_t perRow = v.hex.BytesPerRow();
  ASSERT_GT(perRow, 1u);
  v.Receive(std::string(perRow + 1, '\x41'));
  const QStringList rows = v.hex.VisibleLines();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].size(), qsizetype(3 * perRow));
  EXPECT_EQ(rows[1], "41 ");
}

TEST(ByteViews, FollowNewestUnlessScrolledBack) {
  Views v;
  for (int i = 0; i < 200; ++i)
    v.Receive("line " + std::to_string(i) + "\r\n");
  EXPECT_TRUE(v.text.FollowsNewest());
  EXPECT_EQ(v.text.VisibleLines().last(), "");
  EXPECT_TRUE(v.text.VisibleLines().contains("line 199"));

  // Scrolling to the top stops the following in this view only; the hex view goes on showing the
  // newest bytes.
  v.text.verticalScrollBar()->setValue(0);
  v.Receive("more\r\n");
  EXPECT_EQ(v.text.VisibleLines().first(), "line 0");
  EXPECT_FALSE(v.text.FollowsNewest());
  EXPECT_TRUE(v.hex.FollowsNewest());

  // Back at the bottom, the view follows again.
  v.text.verticalScrollBar()->setValue(v.text.verticalScrollBar()->maximum());
  v.Receive("last\r\n");
  EXPECT_TRUE(v.text.VisibleLines().contains("last"));
}

TEST(ByteViews, ClearEmptiesBothAndLaterDataStartsAnew) {
  Views v;
  v.Receive("abc\r\ndef");
  v.Clear();
  EXPECT_TRUE(v.text.VisibleLines().isEmpty());
  EXPECT_TRUE(v.hex.VisibleLines().isEmpty());
  v.Receive("x");
  EXPECT_EQ(v.text.VisibleLines(), QStringList{"x"});
  EXPECT_EQ(v.hex.VisibleLines(), QStringList{"78 "});
}

}  // namespace
