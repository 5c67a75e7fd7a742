#pragma once
// TClickLabel: a label that reports a left click (press and release inside it)
// as OnClick.

#include <QLabel>
#include <functional>

class TClickLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

  std::function<void(QObject* sender)> OnClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool leftDown_ = false;
};
