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
// A form is not a Qt child of its owner: it stays a window of its own.

#include <string>
#include <vector>

#include "platform/component.h"

class TForm : public TComponentOf<QWidget> {
  Q_OBJECT

 public:
  explicit TForm(TComponent* owner = nullptr);
  ~TForm() override;

  // The forms that exist, in the order of their creation.
  static const std::vector<TForm*>& Forms();
  // resourceName, or resourceName_n with the smallest n = 1, 2, ... when another
  // existing form than except bears it already (ASCII case ignored).
  static std::string UniqueName(const std::string& resourceName, const TForm* except = nullptr);

  // The window's outer bounds in screen pixels; each setter moves or sizes at once.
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

  // Run after the form is built; and when it is destroyed, before its components go.
  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

 protected:
  // Builds the form: loading state on, the name (UniqueName of resourceName),
  // resource(), loading state off, Loaded for every component made by resource
  // in creation order, then OnCreate. An exception leaving a component's Loaded
  // or OnCreate goes to the default error report; building goes on.
  void InitForm(const std::string& resourceName, const std::function<void()>& resource);
  // Runs OnDestroy and frees the owned components; runs once. A form whose
  // handlers or components use members of its own class calls it first in its
  // destructor, while those members still exist.
  void DestroyForm();

 private:
  QSize FrameExtra();
  bool destroyed_ = false;
};
