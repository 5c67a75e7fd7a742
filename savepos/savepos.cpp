#include "savepos/savepos.h"

#include <algorithm>
#include <cstdint>

#include "numtext/numtext.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/latin1.h"
#include "platform/forms/screen.h"

namespace {
// A hand-edited size of zero or less would hide the window, a huge one would
// pass the screen; a screen smaller than the smallest size gives way to it.
int UsableSize(int size, int smallest, int available) {
  return std::clamp(size, smallest, std::max(smallest, available));
}
}  // namespace

TSavePos::TSavePos(TComponent* owner)
    : TComponentOf<QObject>(owner), ini_(std::make_unique<TIniSave>(this)) {
  ini_->SetAutoSave(true);
  ini_->SetPropName("AsString");
  ini_->SetIniSection("Pos");
}

// A destructor must not throw: a failed write is reported instead.
TSavePos::~TSavePos() {
  Guarded([this] { ini_->Save(); });
}

std::string TSavePos::AsString() const {
  if (Designing() || !form_) return {};
  return std::to_string(form_->Left()) + "," + std::to_string(form_->Top()) + "," +
         std::to_string(form_->Width()) + "," + std::to_string(form_->Height());
}

void TSavePos::SetAsString(const std::string& text) {
  if (Designing() || !form_) return;
  std::string t = text;
  const int left = NextIntToken(t, ",", form_->Left());
  const int top = NextIntToken(t, ",", form_->Top());
  if (!noPos_) {
    form_->SetLeft(left);
    form_->SetTop(top);
  }
  if (!noSize_) {
    form_->SetWidth(
        UsableSize(NextIntToken(t, ",", form_->Width()), kSmallestWidth, AvailableScreenWidth()));
    form_->SetHeight(UsableSize(NextIntToken(t, ",", form_->Height()), kSmallestHeight,
                                AvailableScreenHeight()));
  }
  KeepOnScreen();
}

// Sums in 64 bits: a stored text may hold any 32-bit values.
void TSavePos::KeepOnScreen() {
  if (form_->Left() >= ScreenWidth()) form_->SetLeft(0);
  if (form_->Top() >= ScreenHeight()) form_->SetTop(0);
  if (int64_t{form_->Left()} + form_->Width() <= 0) form_->SetLeft(0);
  if (int64_t{form_->Top()} + form_->Height() <= 0) form_->SetTop(0);
}

void TSavePos::Loaded() {
  TComponentOf<QObject>::Loaded();
  form_ = nullptr;
  if (Designing()) return;
  form_ = dynamic_cast<TForm*>(Owner());
  if (!form_) return;
  if (ini_->SaveName().empty()) ini_->SetSaveName(form_->Name());
  ini_->Load();
}

QString TSavePos::AsStringProperty() const {
  return ToQString(AsString());
}
void TSavePos::SetAsStringProperty(const QString& text) {
  SetAsString(FromQString(text));
}
