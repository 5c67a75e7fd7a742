#pragma once
// TMouseRadioButton: a radio button that reports every mouse press with its
// button and shift state, as OnMouseDown.

#include <QRadioButton>
#include <functional>

// Shift state of a mouse press: keys held, buttons down, and whether the
// press is the second one of a double click.
enum TShiftFlag : unsigned {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
  ssDouble = 64,
  ssMeta = 128
};
using TShiftState = unsigned;

using TMouseEvent =
    std::function<void(QObject* sender, Qt::MouseButton button, TShiftState shift, int x, int y)>;

class TMouseRadioButton : public QRadioButton {
  Q_OBJECT
 public:
  using QRadioButton::QRadioButton;

  TMouseEvent OnMouseDown;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Report(QMouseEvent* event, bool second);
};
