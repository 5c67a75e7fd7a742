#pragma once
// TEdit: a one-line edit whose selection can stay shown while it has no focus.

#include <QLineEdit>

class TEdit : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;

  // Off: leaving the edit keeps its selection.
  bool HideSelection = true;

 protected:
  void focusOutEvent(QFocusEvent* event) override;
};
