/*
 * Draws received bytes as scrolling lines of text or hex. The vertical scroll bar counts lines, so
 * its value is the first line in sight, and the subclasses supply LineCount and Line. After the
 * shared bytes grow or are cleared, BytesChanged must be called: it lets the subclass take them
 * in, refits the scroll range and asks for a repaint, which fetches just the lines in sight.
 */
#include "app/byteviews.h"

#include <QFontDatabase>
#include <QPainter>
#include <QScrollBar>

#include "hextext/hextext.h"

namespace {
constexpr int kMargin = 2;
}  // namespace

ByteView::ByteView(const ReceivedBytes& bytes, QWidget* parent)
    : QAbstractScrollArea(parent), bytes_(bytes) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(true);
}

int ByteView::CharWidth() const {
  return qMax(1, fontMetrics().horizontalAdvance(QLatin1Char('0')));
}

int ByteView::VisibleLineCount() const {
  return qMax(1, (viewport()->height() - 2 * kMargin) / qMax(1, fontMetrics().lineSpacing()));
}

bool ByteView::FollowsNewest() const {
  return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void ByteView::BytesChanged() {
  // Asked before the range grows; afterwards the old value would lie below the new maximum and the
  // view would seem scrolled back.
  const bool follow = FollowsNewest();
  TakeNewBytes();
  UpdateScrollRange(follow);
  viewport()->update();
}

void ByteView::UpdateScrollRange(bool keepAtEnd) {
  QScrollBar* bar = verticalScrollBar();
  const int page = VisibleLineCount();
  const size_t lines = LineCount();
  // The subtraction is unsigned, so fewer lines than a page must give 0 here; 100 lines with a
  // page of 30 give 70.
  const int maximum =
      static_cast<int>(qMin<size_t>(lines > size_t(page) ? lines - page : 0, INT_MAX));
  bar->setPageStep(page);
  bar->setRange(0, maximum);
  if (keepAtEnd) bar->setValue(maximum);
}

QStringList ByteView::VisibleLines() const {
  QStringList lines;
  const size_t first = static_cast<size_t>(verticalScrollBar()->value());
  // One line more than fits whole, for the row cut off at the bottom edge.
  const size_t end = qMin(LineCount(), first + static_cast<size_t>(VisibleLineCount()) + 1);
  for (size_t line = first; line < end; ++line)
    lines << Line(line);
  // The hex view counts one line even without bytes; nothing is drawn for it.
  if (Bytes().Size() == 0) lines.clear();
  return lines;
}

void ByteView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int spacing = fontMetrics().lineSpacing();
  const int x = kMargin - horizontalScrollBar()->value() * CharWidth();
  int y = kMargin + fontMetrics().ascent();
  int widest = 0;
  for (const QString& line : VisibleLines()) {
    painter.drawText(x, y, line);
    widest = qMax(widest, int(line.size()));
    y += spacing;
  }
  // Horizontal range from the lines in sight: no scan of the whole text.
  const int columns = (viewport()->width() - 2 * kMargin) / CharWidth();
  horizontalScrollBar()->setPageStep(columns);
  horizontalScrollBar()->setRange(0, qMax(0, widest - columns));
}

void ByteView::resizeEvent(QResizeEvent* event) {
  const bool follow = FollowsNewest();
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRange(follow);
}

QString ByteTextView::Display(const std::string& bytes) {
  QString text = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
  text.replace(QChar(0), kZeroBytePlaceholder);
  return text;
}

void ByteTextView::TakeNewBytes() {
  index_.Update(Bytes());
}

QString ByteTextView::Line(size_t line) const {
  return Display(index_.LineText(Bytes(), line));
}

size_t ByteHexView::BytesPerRow() const {
  const int columns = (viewport()->width() - 2 * kMargin) / CharWidth();
  // Each byte takes three columns, so 80 columns hold 26 bytes.
  return static_cast<size_t>(qMax(1, columns / 3));
}

size_t ByteHexView::LineCount() const {
  const size_t perRow = BytesPerRow();
  // Rounds up: 33 bytes at 16 a row give 3 lines.
  return qMax<size_t>(1, (Bytes().Size() + perRow - 1) / perRow);
}

QString ByteHexView::Line(size_t line) const {
  const size_t perRow = BytesPerRow();
  return QString::fromLatin1(HexDump(Bytes().Copy(line * perRow, perRow)));
}
