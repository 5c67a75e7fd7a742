/*
 * Arms leftDown_ on a left press and disarms it before OnClick, so one press gives at most one
 * click.
 */
#include "numerot/clicklabel.h"

#include <QMouseEvent>

void TClickLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) leftDown_ = true;
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !leftDown_) return;
  leftDown_ = false;
  if (rect().contains(event->position().toPoint()) && OnClick) OnClick(this);
}
