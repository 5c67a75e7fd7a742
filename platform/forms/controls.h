#pragma once
// The controls of the keypad dialog: buttons with a Tag, a label that reports clicks, a one-line
// edit whose selection can stay shown, a radio button that reports mouse presses, and a group box.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

#include "platform/forms/component.h"

class TButton : public TComponentOf<QPushButton> {
  Q_OBJECT
 public:
  explicit TButton(TComponent* owner, QWidget* parent = nullptr);

  int Tag = 0;
  TNotifyEvent OnClick;

  // Runs OnClick.
  virtual void Click();
};

class TLabel : public TComponentOf<QLabel> {
  Q_OBJECT
 public:
  using TComponentOf<QLabel>::TComponentOf;

  // A left press and release inside the label.
  TNotifyEvent OnClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool leftDown_ = false;
};

class TEdit : public TComponentOf<QLineEdit> {
  Q_OBJECT
 public:
  using TComponentOf<QLineEdit>::TComponentOf;

  // Off: leaving the edit keeps its selection.
  bool HideSelection = true;

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;
};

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

class TRadioButton : public TComponentOf<QRadioButton> {
  Q_OBJECT
 public:
  using TComponentOf<QRadioButton>::TComponentOf;

  // Every press, with its button and shift state.
  TMouseEvent OnMouseDown;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Report(QMouseEvent* event, bool second);
};

class TGroupBox : public TComponentOf<QGroupBox> {
  Q_OBJECT
 public:
  using TComponentOf<QGroupBox>::TComponentOf;
};
