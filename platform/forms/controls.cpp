/*
 * Connects Qt's click, mouse and focus events to the handlers that the program sets on its
 * controls. Handlers that Qt triggers run through Guarded, so an exception from them ends in the
 * error report and does not unwind into Qt. The edit instead works around QLineEdit's own handling
 * to keep its selection shown.
 */
#include "platform/forms/controls.h"

#include <QMouseEvent>
#include <QPointer>

#include "platform/forms/dialogs.h"

TButton::TButton(TComponent* owner, QWidget* parent) : TComponentOf<QPushButton>(owner, parent) {
  // The lambda calls the virtual Click(), so an override sees user clicks too. A direct call of
  // Click() is not guarded and passes exceptions to its caller.
  BindEvent(this, &QPushButton::clicked, [this] { Click(); });
}

void TButton::Click() {
  if (OnClick) OnClick(this);
}

void TLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) leftDown_ = true;
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !leftDown_) return;
  // Cleared before the handler runs, so that a box opened by OnClick cannot find a stale press.
  leftDown_ = false;
  if (rect().contains(event->position().toPoint()) && OnClick) Guarded([this] { OnClick(this); });
}

void TEdit::focusOutEvent(QFocusEvent* event) {
  // Read before the base call, which may deselect; selectionStart() is -1 when nothing is
  // selected, and then nothing is restored.
  const int start = selectionStart();
  const int length = selectionLength();
  QLineEdit::focusOutEvent(event);
  if (!HideSelection && start >= 0) setSelection(start, length);
}

// Qt drops the selection of an unfocused edit when its window is activated.
bool TEdit::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && !HideSelection) return QWidget::event(event);
  return QLineEdit::event(event);
}

namespace {

// Example: the second left press of a double click with Shift held gives 1 + 8 + 64 = 73.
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

void TRadioButton::mousePressEvent(QMouseEvent* event) {
  // The base class emits signals whose slots may delete this button; the QPointer is then null and
  // Report is skipped.
  QPointer<TRadioButton> alive(this);
  QRadioButton::mousePressEvent(event);
  if (alive) Report(event, false);
}

// Qt delivers the second press of a double click as an event of its own.
void TRadioButton::mouseDoubleClickEvent(QMouseEvent* event) {
  QPointer<TRadioButton> alive(this);
  // QWidget's double-click handler would call the overridden mousePressEvent, which reports the
  // press without ssDouble.
  QRadioButton::mousePressEvent(event);
  if (alive) Report(event, true);
}

void TRadioButton::Report(QMouseEvent* event, bool second) {
  if (!OnMouseDown) return;
  const QPoint p = event->position().toPoint();
  const Qt::MouseButton button = event->button();
  const TShiftState shift = ShiftStateOf(*event, second);
  Guarded([&] { OnMouseDown(this, button, shift, p.x(), p.y()); });
}
