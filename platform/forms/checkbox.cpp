/*
 * Gives Qt's check box a State whose changes by code or by click all go through SetState, which
 * updates Qt first and then calls Click, so an OnClick handler sees the new state.
 */
#include "platform/forms/checkbox.h"

#include "platform/forms/dialogs.h"
#include "platform/forms/latin1.h"

TCheckBox::TCheckBox(TComponent* owner, QWidget* parent) : TComponentOf<QCheckBox>(owner, parent) {}

TCheckBoxState TCheckBox::State() const {
  switch (checkState()) {
    case Qt::Checked:
      return cbChecked;
    case Qt::PartiallyChecked:
      return cbGrayed;
    default:
      return cbUnchecked;
  }
}

void TCheckBox::SetState(TCheckBoxState state) {
  if (state == State()) return;
  // Indexed by TCheckBoxState, so the order must match that enum: cbGrayed, 2, picks
  // PartiallyChecked.
  static constexpr Qt::CheckState kQt[] = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};
  setCheckState(kQt[state]);
  Click();
}

std::string TCheckBox::Caption() const {
  return FromQString(text());
}
void TCheckBox::SetCaption(const std::string& caption) {
  setText(ToQString(caption));
}

void TCheckBox::SetName(const std::string& name) {
  // Asked before the renaming, while the old name is still there to compare with the caption.
  const bool follow = CaptionShowsName(Caption());
  TComponentOf<QCheckBox>::SetName(name);
  if (follow) SetCaption(name);
}

void TCheckBox::Click() {
  if (OnClick) OnClick(this);
}

// Qt's click handling asks for the next state here.
void TCheckBox::nextCheckState() {
  Guarded([this] { SetState(State() == cbChecked ? cbUnchecked : cbChecked); });
}
