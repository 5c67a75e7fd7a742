#pragma once
// Forms: top-level windows built by a resource function of their own.
//
// A form class calls InitForm from its constructor with its resource name and
// its resource function, which creates the controls with the form as owner,
// sets their names and properties and binds their events, in the order of the
// form's layout table:
//
//   TForm1::TForm1(TComponent* owner) : TForm(owner) {
//     InitForm("Form1", [this] { Resource(); });
//   }
//
// A form is not a Qt child of its owner: it stays a window of its own. It is
// a QDialog so that it can be shown modally and Enter presses its default
// button; Escape presses only its cancel button, and closing it hides it.

#include <QDialog>
#include <QRect>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/component.h"
#include "platform/forms/dialogs.h"

class QAbstractButton;

class TForm : public TComponentOf<QDialog> {
  Q_OBJECT

 public:
  explicit TForm(TComponent* owner = nullptr);
  ~TForm() override;

  // The forms that exist, in the order of their creation.
  static const std::vector<TForm*>& Forms();
  // resourceName, or resourceName_n with the smallest n = 1, 2, ... when another
  // existing form than except bears it already (ASCII case ignored).
  static std::string UniqueName(const std::string& resourceName, const TForm* except = nullptr);

  // The window's outer bounds (frame included) in screen pixels; each setter
  // moves or sizes at once, within the range of Qt's geometry (+-16777215).
  // Bounds set before the window manager has framed the window are applied
  // again once it has, so that the frame lands on them.
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int left);
  void SetTop(int top);
  void SetWidth(int width);
  void SetHeight(int height);

  std::string Caption() const;
  void SetCaption(const std::string& caption);

  // Shows the form modally until its ModalResult becomes non-zero (the close
  // box gives mrCancel); gives that result.
  int ShowModal();
  int ModalResult() const { return modalResult_; }
  // Sets the result; a non-zero one ends ShowModal.
  void SetModalResult(int result);
  // A click on button sets ModalResult to result.
  void BindModalResult(QAbstractButton* button, int result);
  // The button that Escape presses; none by default.
  void SetCancelButton(QAbstractButton* button) { cancelButton_ = button; }

  // Run after the form is built; and when it is destroyed, before its components go.
  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  // Run each time the form is shown.
  TNotifyEvent OnShow;

 protected:
  // Builds the form: loading state on, the name (UniqueName of resourceName),
  // resource() with alignment deferred to its end, loading state off, Loaded
  // for every component that resource made, in creation order, then OnCreate.
  // An exception leaving a component's Loaded or OnCreate goes to the default
  // error report, and building goes on.
  void InitForm(const std::string& resourceName, const std::function<void()>& resource);
  // Runs OnDestroy and frees the owned components; runs once. A form whose
  // handlers or components use members of its own class calls it first in its
  // destructor, while those members still exist.
  void DestroyForm();

  void done(int result) override;
  void reject() override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The native window's frame as the window system reports it; none before
  // the window manager has framed the window.
  QMargins FrameMargins();
  void SetBounds(const QRect& outer);
  QRect Bounds() const;

  // The outer bounds set while the frame was not known yet.
  std::optional<QRect> pendingBounds_;
  bool framed_ = false;
  bool destroyed_ = false;
  bool modal_ = false;
  int modalResult_ = mrNone;
  QAbstractButton* cancelButton_ = nullptr;
};

// Sets the tab order of the controls: each comes after the one before it.
void SetTabOrder(std::initializer_list<QWidget*> order);
