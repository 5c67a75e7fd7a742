/*
 * Shows a number in one panel beside a caption in another, and keeps it in an INI file between
 * runs. Writes from text, integers, steps or a change of decimals all go through SetValue, which
 * stores, shows, saves if asked and then notifies. Loaded reads the kept value and the destructor
 * saves it. The appearance properties mostly pass straight to one of the two inner panels.
 */
#include "kComp/counter.h"

#include <cmath>
#include <cstdint>

#include "kinicomp/checkboxini.h"
#include "numtext/numtext.h"
#include "platform/forms/dialogs.h"

namespace {

constexpr TColor kValueColor = 8454143;  // pale yellow

}  // namespace

TCounter::TCounter(TComponent* owner, QWidget* parent) : TPanel(owner, parent) {
  display_ = new TPanel(this);
  display_->SetAlign(alClient);
  display_->SetAlignment(taRightJustify);
  display_->SetColor(kValueColor);
  display_->SetBevelInner(bvLowered);
  display_->SetBevelWidth(4);
  // Called on TPanel because this class's own SetBevelOuter changes the display's bevel, not the
  // frame's.
  TPanel::SetBevelOuter(bvNone);
  TPanel::SetParentColor(true);
  label_ = new TPanel(this);
  label_->SetAlignment(taLeftJustify);
  label_->SetParentColor(true);
  label_->SetBevelInner(bvNone);
  label_->SetBevelOuter(bvNone);
  label_->SetCaption("");
  label_->SetAlign(alLeft);
  // The caption panel keeps the arrow whatever cursor the counter gets.
  label_->setCursor(Qt::ArrowCursor);
  SetLabelWidth(0);
  SetLabelHeight(12);
  // SetValue uses ini_ without a check, so no value may be set before this.
  ini_ = std::make_unique<TIniSave>(this);
  ini_->SetAutoSave(false);
  // The INI file holds the value in the stored form, which reads back the
  // same in every locale.
  ini_->SetPropName("AsIniString");
}

TCounter::~TCounter() {
  // The save comes first, while the value and its AsIniString property still exist. Guarded keeps
  // an error from leaving the destructor.
  Guarded([this] { ini_->Save(); });
  ini_.reset();
  // A deleted Qt child leaves its parent's list, so the base destructor does not delete it again.
  delete display_;
  delete label_;
}

void TCounter::Loaded() {
  TPanel::Loaded();
  ini_->Load();
}

void TCounter::SetName(const std::string& name) {
  // The class name counts without its first letter: TCounter gives 7, so Counter12 with an empty
  // caption shows "12", and a name of 7 characters or fewer leaves the caption empty.
  const size_t prefixLength = ClassName().substr(1, 50).size();
  const std::string old = Name();
  TPanel::SetName(name);
  const std::string caption = Caption();
  // An empty caption takes the name less the class prefix's length, whatever
  // its first characters are (ParamPort gives "ort" for TkParam).
  if (caption.empty())
    SetCaption(name.substr(std::min(prefixLength, name.size())));
  else
    SetCaption(CaptionAfterRename(*this, name, old, caption));
}

void TCounter::SetValue(double value) {
  value_ = value;
  display_->SetCaption(FloatToText(decimals_, value_));
  if (ini_->AutoSave()) ini_->SaveIfLoaded();
  if (AfterChange) {
    // A handler may write to its argument, but that changes only this copy. To change the counter
    // it has to call SetValue, which calls the handler again.
    double copy = value;
    AfterChange(this, copy);
  }
}

double TCounter::Value() const {
  return value_;
}

void TCounter::SetDesim(int decimals) {
  decimals_ = decimals;
  // Writing the same value shows it with the new decimals, and also saves and notifies as any
  // write does. value_ is not rounded, so 1.26 shown with one decimal is still 1.26 when two are
  // set again.
  SetValue(Value());
}

void TCounter::IncValue(double step) {
  SetValue(Value() + step);
}

std::string TCounter::AsString() const {
  return FloatToText(decimals_, Value());
}

void TCounter::SetAsString(const std::string& text) {
  // The text is parsed inside the function passed on, so that an exception from TextToFloat is
  // caught there and gives 0.
  SetValueOrZero([&text] { return TextToFloat(text); });
}

std::string TCounter::AsIniString() const {
  // With Desim 2 and IniDesim 3 the file gets five decimals, so it can keep more of the value than
  // the display shows.
  return FloatToStoredText(decimals_ + IniDesim, Value());
}

void TCounter::SetAsIniString(const std::string& text) {
  double value = 0;
  if (!StoredTextToFloat(text, decimals_ + IniDesim, value)) return SetAsString(text);
  SetValueOrZero([value] { return value; });
}

void TCounter::SetValueOrZero(const std::function<double()>& value) {
  try {
    // The try covers SetValue too: an exception from saving or from AfterChange also sets 0 and
    // notifies again. What the second SetValue throws reaches the caller.
    SetValue(value());
  } catch (...) {
    SetValue(0);
  }
}

// Values beyond the 64-bit range have no truncation; they give 0.
int TCounter::AsInteger() const {
  const double t = std::trunc(Value());
  // The limit is 2^63. The test is negated so that NaN, which fails every comparison, gives 0 as
  // well.
  if (!(std::fabs(t) < 9223372036854775808.0)) return 0;
  // Keeps the low 32 bits instead of clamping: 4294967301.7 gives 5, and 3000000000 gives
  // -1294967296.
  return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(t)));
}

void TCounter::SetAsInteger(int value) {
  if (!Loading()) SetValue(value);
}

TAlignment TCounter::Alignment() const {
  return display_->Alignment();
}

void TCounter::SetAlignment(TAlignment alignment) {
  display_->SetAlignment(alignment);
}

TColor TCounter::Color() const {
  return display_->Color();
}

void TCounter::SetColor(TColor color) {
  display_->SetColor(color);
}

TBevelCut TCounter::BevelInner() const {
  return display_->BevelInner();
}

void TCounter::SetBevelInner(TBevelCut cut) {
  display_->SetBevelInner(cut);
}

TBevelCut TCounter::BevelOuter() const {
  return display_->BevelOuter();
}

void TCounter::SetBevelOuter(TBevelCut cut) {
  display_->SetBevelOuter(cut);
}

int TCounter::BevelWidth() const {
  return display_->BevelWidth();
}

void TCounter::SetBevelWidth(int width) {
  display_->SetBevelWidth(width);
}

Qt::CursorShape TCounter::Cursor() const {
  return cursor().shape();
}

void TCounter::SetCursor(Qt::CursorShape shape) {
  setCursor(shape);
  display_->setCursor(shape);
}

std::string TCounter::Caption() const {
  return label_->Caption();
}

void TCounter::SetCaption(const std::string& caption) {
  label_->SetCaption(caption);
}

TAlign TCounter::LAlign() const {
  return label_->Align();
}

void TCounter::SetLAlign(TAlign align) {
  if (align == alTop || align == alBottom || align == alLeft || align == alRight)
    label_->SetAlign(align);
  // Runs for a refused align too. The wanted size is kept apart from the panel's own, so a label
  // moved from alLeft to alTop is given its labelHeight_ again.
  label_->SetWidth(labelWidth_);
  label_->SetHeight(labelHeight_);
}

TAlignment TCounter::LAlignment() const {
  return label_->Alignment();
}

void TCounter::SetLAlignment(TAlignment alignment) {
  label_->SetAlignment(alignment);
}

void TCounter::SetLabelWidth(int width) {
  labelWidth_ = width;
  label_->SetWidth(width);
}

void TCounter::SetLabelHeight(int height) {
  labelHeight_ = height;
  label_->SetHeight(height);
}

const TNotifyEvent& TCounter::OnClick() const {
  return TPanel::OnClick();
}

void TCounter::SetOnClick(TNotifyEvent handler) {
  TPanel::SetOnClick(std::move(handler));
  display_->SetOnClick([this](QObject*) { InnerClick(); });
  label_->SetOnClick([this](QObject*) { InnerClick(); });
}

void TCounter::InnerClick() {
  // Tested at each click, so after an empty handler is set, clicks on the inner panels do nothing.
  if (TPanel::OnClick()) Click();
}
