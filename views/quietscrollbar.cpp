/*
 * Holds back repaints: sliderChange queues a check, which calls update only if the look differs
 * from the one paintEvent last recorded.
 */
#include "views/quietscrollbar.h"

#include <QStyle>
#include <QStyleOptionSlider>

QuietScrollBar::QuietScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

QuietScrollBar::Look QuietScrollBar::CurrentLook() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  Look look;
  look.handle =
      style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
  look.atMinimum = value() <= minimum();
  look.atMaximum = value() >= maximum();
  return look;
}

void QuietScrollBar::sliderChange(SliderChange change) {
  // While the user drags, the handle follows at once.
  if (change == SliderOrientationChange || !painted_ || isSliderDown()) {
    QScrollBar::sliderChange(change);
    return;
  }
  // One queued check serves all changes made before it runs, since it reads the state at that
  // moment.
  if (checkQueued_) return;
  checkQueued_ = true;
  QMetaObject::invokeMethod(this, &QuietScrollBar::RepaintIfChanged, Qt::QueuedConnection);
}

void QuietScrollBar::RepaintIfChanged() {
  // Cleared first, so that the next change can queue a check again.
  checkQueued_ = false;
  if (CurrentLook() != drawn_) update();
}

void QuietScrollBar::paintEvent(QPaintEvent* event) {
  drawn_ = CurrentLook();
  painted_ = true;
  QScrollBar::paintEvent(event);
}
