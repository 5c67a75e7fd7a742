/*
 * Saves the selection before QLineEdit handles the focus loss, which may clear it.
 */
#include "numerot/edit.h"

void TEdit::focusOutEvent(QFocusEvent* event) {
  const int start = selectionStart();
  const int length = selectionLength();
  QLineEdit::focusOutEvent(event);
  if (!HideSelection && start >= 0) setSelection(start, length);
}
