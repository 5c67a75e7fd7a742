#pragma once
// Draws the rows of a byte view without shaping them: in a fixed-pitch font
// every character is one glyph in a column of its own, so each character's
// glyph is looked up once and placed at its column. Shaping a row costs more
// than drawing it, and rows are drawn many times a second.

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QStringView>
#include <array>
#include <unordered_map>

class QPainter;

class FixedPitchText {
 public:
  // Draws text with its first character's baseline origin at `at`, one
  // column `column` wide per character, in the painter's pen and `font`.
  // False, and nothing drawn, when a character has no glyph of its own in
  // the font (another font would stand in): the caller draws that text
  // shaped.
  bool Draw(QPainter& painter, QPointF at, QStringView text, const QFont& font, qreal column);

 private:
  // The glyph of c in the font; 0 when it has none.
  quint32 GlyphOf(char16_t c);
  void UseFont(const QFont& font);

  QFont font_;
  QRawFont raw_;
  std::array<quint32, 256> latin1_{};  // 0: not looked up yet
  std::array<bool, 256> latin1Known_{};
  std::unordered_map<char16_t, quint32> others_;
  QList<quint32> glyphs_;  // reused from row to row
  QList<QPointF> positions_;
};
