#pragma once
// The platform's check box: a three-valued State whose every change calls
// Click, which runs OnClick. A user's click toggles between unchecked and
// checked (grayed goes to checked); an exception it raises goes to the default
// error report and the box keeps its new state.

#include <QCheckBox>

#include "platform/forms/component.h"

enum TCheckBoxState { cbUnchecked = 0, cbChecked = 1, cbGrayed = 2 };

class TCheckBox : public TComponentOf<QCheckBox> {
  Q_OBJECT

 public:
  explicit TCheckBox(TComponent* owner, QWidget* parent = nullptr);

  TCheckBoxState State() const;
  // Sets the state; a different one calls Click.
  void SetState(TCheckBoxState state);
  bool Checked() const { return State() == cbChecked; }
  void SetChecked(bool checked) { SetState(checked ? cbChecked : cbUnchecked); }

  std::string Caption() const;
  void SetCaption(const std::string& caption);

  // Renames; a caption that showed the old name follows the new one.
  void SetName(const std::string& name) override;

  TNotifyEvent OnClick;

 protected:
  // Runs OnClick with the box as sender.
  virtual void Click();
  void nextCheckState() override;
};
