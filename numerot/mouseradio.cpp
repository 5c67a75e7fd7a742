/*
 * Hands each press of a radio button to the OnMouseDown callback, once the base class has handled
 * it, with Qt's modifiers and held buttons turned into TShiftState bits.
 */
#include "numerot/mouseradio.h"

#include <QMouseEvent>
#include <QPointer>

namespace {

TShiftState ShiftStateOf(const QMouseEvent& e, bool second) {
  TShiftState s = 0;
  const Qt::KeyboardModifiers m = e.modifiers();
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::AltModifier) s |= ssAlt;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  if (m & Qt::MetaModifier) s |= ssMeta;
  const Qt::MouseButtons b = e.buttons();
  if (b & Qt::LeftButton) s |= ssLeft;
  if (b & Qt::RightButton) s |= ssRight;
  if (b & Qt::MiddleButton) s |= ssMiddle;
  if (second) s |= ssDouble;
  return s;
}

}  // namespace

void TMouseRadioButton::mousePressEvent(QMouseEvent* event) {
  // The base handler emits pressed(), and a connected slot may delete this button; the pointer
  // then reads null and Report is skipped.
  QPointer<TMouseRadioButton> alive(this);
  QRadioButton::mousePressEvent(event);
  if (alive) Report(event, false);
}

// Qt delivers the second press of a double click as its own event.
void TMouseRadioButton::mouseDoubleClickEvent(QMouseEvent* event) {
  QPointer<TMouseRadioButton> alive(this);
  // Calls the press handler directly, because QWidget's double-click handler calls the virtual
  // mousePressEvent, which would report this press twice.
  QRadioButton::mousePressEvent(event);
  if (alive) Report(event, true);
}

void TMouseRadioButton::Report(QMouseEvent* event, bool second) {
  if (!OnMouseDown) return;
  const QPoint p = event->position().toPoint();
  OnMouseDown(this, event->button(), ShiftStateOf(*event, second), p.x(), p.y());
}
