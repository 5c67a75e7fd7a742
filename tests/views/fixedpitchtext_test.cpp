// Rows drawn glyph by glyph look as the same text drawn shaped, character
// for character in its column; a character the font lacks, or a mark that
// would join the one before it, is left to shaped drawing.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include "views/fixedpitchtext.h"

namespace {

QImage Blank() {
  QImage image(400, 30, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

int Differing(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      count += qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 96;
  return count;
}

int Inked(const QImage& image) {
  return Differing(image, Blank());
}

TEST(FixedPitchText, DrawsWhatShapedTextDrawsAndLeavesWhatItCannotToIt) {
  const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const qreal column = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
  FixedPitchText glyphs;
  for (const QString& text :
       {QString("41 42 0D 0A ff  AB|xyz"), QString::fromLatin1("\xe4\xf6\xfc \xb5\xa7 ~{}")}) {
    QImage shaped = Blank(), drawn = Blank();
    {
      QPainter painter(&shaped);
      painter.setFont(font);
      painter.drawText(QPointF(2, 20), text);
    }
    {
      QPainter painter(&drawn);
      painter.setFont(font);
      ASSERT_TRUE(glyphs.Draw(painter, QPointF(2, 20), text, font, column));
    }
    const int ink = Inked(shaped);
    ASSERT_GT(ink, 20) << text.toStdString();
    EXPECT_LT(Differing(shaped, drawn), ink / 10) << text.toStdString();
  }
  QImage untouched = Blank();
  QPainter painter(&untouched);
  for (const QString& text :
       {QString("a") + QChar(0x0301), QString(QChar(0xE000)), QString::fromUtf16(u"\U0001F600")})
    EXPECT_FALSE(glyphs.Draw(painter, QPointF(2, 20), text, font, column));
  painter.end();
  EXPECT_EQ(Inked(untouched), 0) << "nothing drawn when it gives up";
}

}  // namespace
