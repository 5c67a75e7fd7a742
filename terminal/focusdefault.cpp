/*
 * Makes one button the dialog's default while a line edit has the focus, and hands the default to
 * another when focus leaves, using an event filter on the field.
 */
#include "terminal/focusdefault.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

class DefaultFollowsFocus : public QObject {
 public:
  // The field is the parent, so the filter is deleted with it.
  DefaultFollowsFocus(QLineEdit& field, QPushButton& button, QPushButton& otherwise)
      : QObject(&field), button_(&button), otherwise_(&otherwise) {
    field.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn && button_) {
      button_->setDefault(true);
    } else if (event->type() == QEvent::FocusOut && otherwise_) {
      // A context menu over the field leaves it the field's.
      if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        otherwise_->setDefault(true);
    }
    // The base class returns false, so the field still handles its focus events.
    return QObject::eventFilter(watched, event);
  }

 private:
  // These turn null when a button is deleted, hence the checks above.
  QPointer<QPushButton> button_;
  QPointer<QPushButton> otherwise_;
};

}  // namespace

void MakeDefaultWhileFocused(QLineEdit& field, QPushButton& button, QPushButton& otherwise) {
  new DefaultFollowsFocus(field, button, otherwise);
}
