#pragma once
// TModalForm: a form that can be shown modally. ShowModal runs until the
// form's ModalResult is set: by a TButton with a ModalResult, by Enter on the
// default button, by Escape on the cancel button, or by the close box (Cancel).

#include <QEventLoop>

#include "platform/dialogs.h"
#include "platform/form.h"

class QAbstractButton;

class TModalForm : public TForm {
  Q_OBJECT

 public:
  explicit TModalForm(TComponent* owner = nullptr);

  // Shows the form centred on the screen, modal to the application, until a
  // modal result is set; hides it again and gives that result.
  int ShowModal();
  int ModalResult() const { return modalResult_; }
  // A result other than mrNone ends ShowModal.
  void SetModalResult(int result);

  // Pressed by Enter unless a focused button takes it; by Escape.
  QAbstractButton* DefaultButton = nullptr;
  QAbstractButton* CancelButton = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QEventLoop* loop_ = nullptr;
  int modalResult_ = mrNone;
};
