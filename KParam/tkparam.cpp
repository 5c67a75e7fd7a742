/*
 * Turns a click into one edit of the panel's value. AskValue works on a copy that the hooks and
 * the dialog may change, and stores and saves it only when none of them refuses.
 */
#include "KParam/tkparam.h"

#include "numerot/formnumerot.h"
#include "platform/forms/latin1.h"

TkParam::TkParam(TComponent* owner, QWidget* parent) : TCounter(owner, parent) {
  SetBevelWidth(1);
  Ini()->SetAutoSave(false);
  Ini()->SetGenName("Param");
  SetDesim(0);
  SetLabelWidth(30);
  SetOnClick([this](QObject* sender) { ParamClick(sender); });
}

TkParam::~TkParam() = default;

void TkParam::ParamClick(QObject*) {
  AskValue();
}

// The prompt, else the hint, else the caption, else the name.
std::string TkParam::QuestionText() const {
  for (const std::string& text : {Prompt, FromQString(toolTip()), Caption()})
    if (!text.empty()) return text;
  return Name();
}

bool TkParam::AskValue() {
  double v = Value();
  const std::string text = QuestionText();
  if (BeforeAsk && !BeforeAsk(this, v)) return false;
  if (!AskNumber(text, v, Desim(), MinValue, MaxValue)) return false;
  if (AfterAsk && !AfterAsk(this, v)) return false;
  SetValue(v);
  // With AutoSave on, SetValue has saved already.
  if (!Ini()->AutoSave()) Ini()->Save();
  // Too late for a veto: a false result, or a change to v, leaves the value set and saved above.
  return AfterSet ? AfterSet(this, v) : true;
}
