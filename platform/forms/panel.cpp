/*
 * Paints a panel with a colour, up to two bevels and a caption, and reports left clicks on it.
 * Setters store a value and go through Changed, or through BevelsChanged when the room for
 * children changes too. Painting works inwards: the background first, then the outer bevel, the
 * inner bevel and the caption in the rectangle that is left. Size changes made by SetWidth and
 * SetHeight also realign the parent's controls.
 */
#include "platform/forms/panel.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/forms/dialogs.h"

// Red is the lowest byte: 0xFF8000 gives red 0, green 128, blue 255. QColorToColor packs the same
// layout.
QColor ColorToQColor(TColor color) {
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

namespace {

TColor QColorToColor(const QColor& c) {
  return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// One bevel of the given width, shrinking r by it.
void DrawBevel(QPainter& p, QRect& r, TBevelCut cut, int width) {
  if (cut == bvNone) return;
  const QColor light(255, 255, 255), dark(128, 128, 128);
  const QColor topLeft = cut == bvRaised ? light : cut == bvLowered ? dark : QColor();
  const QColor bottomRight = cut == bvRaised ? dark : cut == bvLowered ? light : QColor();
  // Each pass draws a ring one pixel wide and moves r in by one on every side, so width 2 takes 4
  // off both dimensions. It stops early when a small panel has no room left.
  for (int i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
    // bvSpace draws nothing but still shrinks r; its two colours stay invalid and must not reach
    // the pen.
    if (cut != bvSpace) {
      p.setPen(topLeft);
      p.drawLine(r.topLeft(), r.topRight());
      p.drawLine(r.topLeft(), r.bottomLeft());
      // Drawn second, so the bottom-left and top-right corners take the bottom-right colour.
      p.setPen(bottomRight);
      p.drawLine(r.bottomLeft(), r.bottomRight());
      p.drawLine(r.topRight(), r.bottomRight());
    }
    r.adjust(1, 1, -1, -1);
  }
}

Qt::Alignment ToQtAlignment(TAlignment a) {
  switch (a) {
    case taLeftJustify:
      return Qt::AlignLeft | Qt::AlignVCenter;
    case taRightJustify:
      return Qt::AlignRight | Qt::AlignVCenter;
    default:
      return Qt::AlignCenter;
  }
}

}  // namespace

TPanel::TPanel(TComponent* owner, QWidget* parent) : TComponentOf<QWidget>(owner, parent) {
  // Sets the contents margins to match the initial bevels.
  BevelsChanged();
}

void TPanel::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  Changed();
}

// With the parent's colour on, the question climbs through parent panels until one has its own
// colour or the parent is another kind of widget, whose palette answers. Without a parent, color_
// serves.
TColor TPanel::Color() const {
  if (!parentColor_) return color_;
  if (auto* p = qobject_cast<const TPanel*>(parentWidget())) return p->Color();
  if (parentWidget()) return QColorToColor(parentWidget()->palette().color(QPalette::Window));
  return color_;
}

void TPanel::SetColor(TColor color) {
  color_ = color;
  // An explicit colour must switch this off, or Color() would go on answering with the parent's.
  parentColor_ = false;
  Changed();
}

void TPanel::SetParentColor(bool on) {
  parentColor_ = on;
  Changed();
}

void TPanel::SetBevelInner(TBevelCut cut) {
  bevelInner_ = cut;
  BevelsChanged();
}

void TPanel::SetBevelOuter(TBevelCut cut) {
  bevelOuter_ = cut;
  BevelsChanged();
}

void TPanel::SetBevelWidth(int width) {
  bevelWidth_ = width;
  BevelsChanged();
}

void TPanel::SetCaption(const std::string& caption) {
  caption_ = caption;
  Changed();
}

// A hidden widget gets its resize event only when shown: align at once.
void TPanel::SetWidth(int width) {
  resize(width, height());
  if (parentWidget()) AlignControls(parentWidget());
}

void TPanel::SetHeight(int height) {
  resize(width(), height);
  if (parentWidget()) AlignControls(parentWidget());
}

void TPanel::Click() {
  if (onClick_) onClick_(this);
}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ColorToQColor(Color()));
  QRect r = rect().adjusted(0, 0, -1, -1);
  // DrawBevel shrinks r, so this order puts the inner bevel inside the outer one and the caption
  // inside both.
  DrawBevel(p, r, bevelOuter_, bevelWidth_);
  DrawBevel(p, r, bevelInner_, bevelWidth_);
  if (caption_.empty()) return;
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(r.adjusted(1, 0, -1, 0), ToQtAlignment(alignment_), QString::fromLatin1(caption_));
}

void TPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) leftDown_ = true;
}

// A click is a left press and release inside the panel.
void TPanel::mouseReleaseEvent(QMouseEvent* event) {
  const bool inside = rect().contains(event->position().toPoint());
  // Releasing another button leaves leftDown_ set, so the left click in progress still counts.
  if (event->button() != Qt::LeftButton || !leftDown_) return;
  leftDown_ = false;
  if (inside) Guarded([this] { Click(); });
}

void TPanel::Changed() {
  update();
  // Child panels may show this panel's colour through Color(), so they are repainted along with
  // it.
  for (QObject* o : children())
    if (auto* c = qobject_cast<TPanel*>(o)) c->update();
}

// Aligned children stay within the bevels.
void TPanel::BevelsChanged() {
  // Must agree with what DrawBevel takes up, bvSpace included: two bevels of width 2 give an inset
  // of 4, one gives 2.
  int inset = 0;
  if (bevelOuter_ != bvNone) inset += bevelWidth_;
  if (bevelInner_ != bvNone) inset += bevelWidth_;
  setContentsMargins(inset, inset, inset, inset);
  Changed();
}
