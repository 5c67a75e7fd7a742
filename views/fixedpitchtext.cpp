/*
 * Draws a row of text as one glyph run, with glyphs from a cache placed by column number. Draw
 * points the cache at the font, collects glyphs and positions, and paints only once the whole text
 * has passed, so a false return leaves nothing half drawn.
 */
#include "views/fixedpitchtext.h"

#include <QGlyphRun>
#include <QPainter>

void FixedPitchText::UseFont(const QFont& font) {
  // Glyph indexes belong to one font, so a changed font must empty both caches.
  if (raw_.isValid() && font == font_) return;
  font_ = font;
  raw_ = QRawFont::fromFont(font);
  latin1Known_.fill(false);
  others_.clear();
}

quint32 FixedPitchText::GlyphOf(char16_t c) {
  const auto lookUp = [this](char16_t character) {
    const QChar one(character);
    const QList<quint32> indexes = raw_.glyphIndexesForString(QString(one));
    return indexes.size() == 1 ? indexes.front() : 0u;
  };
  if (c < latin1_.size()) {
    if (!latin1Known_[c]) latin1_[c] = lookUp(c), latin1Known_[c] = true;
    return latin1_[c];
  }
  const auto found = others_.find(c);
  if (found != others_.end()) return found->second;
  // A mark joins the character before it when shaped: no column of its own.
  return others_[c] = QChar(c).isMark() ? 0u : lookUp(c);
}

bool FixedPitchText::Draw(QPainter& painter, QPointF at, QStringView text, const QFont& font,
                          qreal column) {
  if (text.isEmpty()) return true;
  UseFont(font);
  if (!raw_.isValid()) return false;
  glyphs_.resize(text.size());
  positions_.resize(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isSurrogate()) return false;
    const quint32 glyph = GlyphOf(c.unicode());
    if (glyph == 0) return false;
    glyphs_[i] = glyph;
    // With columns 8 wide, character 3 sits at x = 24, whatever its glyph's own advance.
    positions_[i] = QPointF(qreal(i) * column, 0);
  }
  QGlyphRun run;
  run.setRawFont(raw_);
  run.setGlyphIndexes(glyphs_);
  run.setPositions(positions_);
  painter.drawGlyphRun(at, run);
  return true;
}
