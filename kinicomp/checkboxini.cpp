/*
 * Joins a check box to its INI entry through a TIniSave. The state goes out as text and comes back
 * through the AsString property, which the binding reaches by name. Loaded lets the inherited
 * loading finish before it applies the stored text, and Click hands each later change to the
 * binding.
 */
#include "kinicomp/checkboxini.h"

#include <algorithm>

#include "numtext/numtext.h"
#include "platform/forms/asciitext.h"
#include "platform/forms/latin1.h"

TCheckBoxIni::TCheckBoxIni(TComponent* owner, QWidget* parent)
    : TCheckBox(owner, parent), ini_(std::make_unique<TIniSave>(this)) {
  ini_->SetAutoSave(true);
}

TCheckBoxIni::~TCheckBoxIni() = default;

void TCheckBoxIni::SetAsString(const std::string& text) {
  // "7" gives 2 and "-1" gives 0, so the cast gets a valid state.
  SetState(static_cast<TCheckBoxState>(std::clamp(StrToIntDef(text, 0), 0, 2)));
}

std::string TCheckBoxIni::AsString() const {
  return std::to_string(int(State()));
}

void TCheckBoxIni::Loaded() {
  TCheckBox::Loaded();
  ini_->Load();
}

void TCheckBoxIni::SetName(const std::string& name) {
  const std::string old = Name();
  TCheckBox::SetName(name);
  SetCaption(CaptionAfterRename(*this, name, old, Caption()));
}

void TCheckBoxIni::Click() {
  TCheckBox::Click();
  ini_->Changed();
}

QString TCheckBoxIni::AsStringProperty() const {
  return ToQString(AsString());
}
void TCheckBoxIni::SetAsStringProperty(const QString& text) {
  SetAsString(FromQString(text));
}

std::string CaptionAfterRename(const TComponent& box, const std::string& newName,
                               const std::string& oldName, const std::string& caption) {
  constexpr size_t kMaxRest = 200;
  const std::string cls = box.ClassName().substr(1, 50);
  const size_t p = FindText(oldName, caption);
  // With oldName "cbSound" and caption "Sound", p is 2 and 2 + 5 is the full 7; newName "cbMusic"
  // then gives "Music".
  if (p != std::string::npos && p + caption.size() == oldName.size()) {
    const std::string prefix = oldName.substr(0, p);
    if (StartsWithText(newName, prefix)) return newName.substr(prefix.size(), kMaxRest);
  }
  if (StartsWithText(caption, cls)) return caption.substr(cls.size(), kMaxRest);
  return caption;
}
