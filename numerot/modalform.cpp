#include "numerot/modalform.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>

#include "platform/screen.h"

namespace {

bool Pressable(QAbstractButton* b) {
  return b && b->isVisible() && b->isEnabled();
}

}  // namespace

TModalForm::TModalForm(TComponent* owner) : TForm(owner) {}

int TModalForm::ShowModal() {
  modalResult_ = mrNone;
  setWindowModality(Qt::ApplicationModal);
  show();
  move((ScreenWidth() - Width()) / 2, (ScreenHeight() - Height()) / 2);
  QEventLoop loop;
  loop_ = &loop;
  if (modalResult_ == mrNone) loop.exec(QEventLoop::DialogExec);
  loop_ = nullptr;
  hide();
  return modalResult_;
}

void TModalForm::SetModalResult(int result) {
  modalResult_ = result;
  if (result != mrNone && loop_) loop_->exit();
}

// Keys that no control took: Enter presses the focused button, else the
// default one; Escape the cancel button.
void TModalForm::keyPressEvent(QKeyEvent* event) {
  QAbstractButton* target = nullptr;
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    target = qobject_cast<QAbstractButton*>(focusWidget());
    if (!Pressable(target)) target = DefaultButton;
  } else if (plain && event->key() == Qt::Key_Escape) {
    target = CancelButton;
  }
  if (!Pressable(target)) {
    TForm::keyPressEvent(event);
    return;
  }
  target->click();
}

// The close box ends a modal show as Cancel; the form only hides.
void TModalForm::closeEvent(QCloseEvent* event) {
  if (loop_) {
    event->ignore();
    SetModalResult(mrCancel);
    return;
  }
  event->accept();
}
