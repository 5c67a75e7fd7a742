/*
 * Sets two auto-repeating tool buttons one above the other and passes their clicks on with the
 * spin button as sender. The handlers are looked up at each click, so they may be set or replaced
 * after construction, and an empty one is skipped.
 */
#include "platform/forms/spinbutton.h"

#include <QToolButton>

#include "platform/forms/dialogs.h"

namespace {

QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType arrow) {
  auto* b = new QToolButton(parent);
  b->setArrowType(arrow);
  // Clicking an arrow leaves the keyboard focus where it was.
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoRepeat(true);
  b->setAutoRepeatDelay(TSpinButton::kRepeatDelayMs);
  b->setAutoRepeatInterval(TSpinButton::kRepeatIntervalMs);
  return b;
}

}  // namespace

TSpinButton::TSpinButton(TComponent* owner, QWidget* parent)
    : TComponentOf<QWidget>(owner, parent),
      up_(MakeArrow(this, Qt::UpArrow)),
      down_(MakeArrow(this, Qt::DownArrow)) {
  BindEvent(up_, &QToolButton::clicked, [this] {
    if (OnUpClick) OnUpClick(this);
  });
  BindEvent(down_, &QToolButton::clicked, [this] {
    if (OnDownClick) OnDownClick(this);
  });
}

void TSpinButton::resizeEvent(QResizeEvent*) {
  const int half = height() / 2;
  up_->setGeometry(0, 0, width(), half);
  // The lower arrow takes the odd pixel: a height of 25 gives 12 above and 13 below.
  down_->setGeometry(0, half, width(), height() - half);
}
