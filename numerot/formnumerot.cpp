#include "numerot/formnumerot.h"

#include <QKeyEvent>
#include <limits>

#include "kComp/counter.h"
#include "numtext/numtext.h"
#include "platform/forms/latin1.h"

namespace {

// A limit near the largest double shows rounded beyond the double range; its
// text then gives the largest double of its sign.
double TextToFloatWithinRange(const std::string& text) {
  try {
    return TextToFloat(text);
  } catch (const FloatOverflowError&) {
    const size_t first = text.find_first_not_of(' ');
    const bool negative = first != std::string::npos && text[first] == '-';
    return negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  }
}

}  // namespace

bool AskNumber(const std::string& prompt, double& value, int decimals, double minimum,
               double maximum) {
  return TFormNumerot::Instance().Ask(prompt, value, minimum, maximum, decimals);
}

TFormNumerot::TFormNumerot(TComponent* owner) : TForm(owner) {
  InitForm("FormNumerot", [this] { Resource(); });
  PreviewKeys();
}

TFormNumerot::~TFormNumerot() {
  DestroyForm();
}

TFormNumerot& TFormNumerot::Instance() {
  // Lives until the program ends.
  static TFormNumerot* form = new TFormNumerot(nullptr);
  return *form;
}

bool TFormNumerot::Ask(const std::string& prompt, double& value, double minimum, double maximum,
                       int decimals) {
  FOp = ' ';
  FOperand = std::make_unique<cDesim>(0, 0, minimum, maximum, 3);
  FEntry = std::make_unique<cDesim>(0, value, minimum, maximum, 6);
  FResult = std::make_unique<cDesim>(decimals, value, minimum, maximum, decimals);
  CounterOrig->SetValue(value);
  CounterOrig->SetDesim(decimals);
  ErrorOver->setText(ToQString(FloatToText(decimals, maximum)));
  ErrorUnder->setText(ToQString(FloatToText(decimals, minimum)));
  LabelPrompt->setText(ToQString(prompt));
  bool accepted = false;
  // OK can end the dialog only with the result in range; should it end out of
  // range all the same, the question goes on.
  for (;;) {
    if (ShowModal() != mrOk) break;
    if (FResult->InRange()) {
      value = FResult->AsFloat();
      accepted = true;
      break;
    }
  }
  FOperand.reset();
  FEntry.reset();
  FResult.reset();
  return accepted;
}

void TFormNumerot::Oper(char op) {
  if (!Asking()) return;
  if (cDesim::IsOperator(FOp)) CalcResult();
  FOperand->CopyValue(*FEntry);
  FEntry->Clear();
  FOp = op;
  UpdateDisplay();
}

void TFormNumerot::CalcResult() {
  if (!Asking()) return;
  FEntry->InitFrom(*FResult);
  FOperand->Init(0);
  FOp = ' ';
  UpdateDisplay();
}

void TFormNumerot::Number(int digit) {
  if (!Asking()) return;
  FEntry->AddDigit(digit);
  UpdateDisplay();
}

void TFormNumerot::ChangeSign() {
  if (!Asking()) return;
  FEntry->Negate();
  UpdateDisplay();
}

void TFormNumerot::BS() {
  if (!Asking()) return;
  if (!FEntry->Backspace() && cDesim::IsOperator(FOp)) {
    FOp = ' ';
    FEntry->InitFrom(*FOperand);
    FEntry->Backspace();
  }
  UpdateDisplay();
}

void TFormNumerot::InitOrig() {
  if (!Asking()) return;
  FEntry->Init(CounterOrig->Value());
  FResult->Init(CounterOrig->Value());
  FOperand->Init(0);
  FOp = ' ';
  UpdateDisplay();
}

void TFormNumerot::Decimal() {
  if (!Asking()) return;
  FEntry->DecimalPoint();
  UpdateDisplay();
}

void TFormNumerot::SetStrVal(const std::string& text) {
  if (!Asking()) return;
  FOperand->Init(0);
  FEntry->Init(TextToFloatWithinRange(text));
  FOp = ' ';
  UpdateDisplay();
}

void TFormNumerot::UpdateDisplay() {
  if (!Asking()) return;
  std::string text;
  if (cDesim::IsOperator(FOp)) {
    text = FOperand->AsText() + FOp + FEntry->AsText();
    FResult->Calculate(FOp, *FOperand, *FEntry);
  } else {
    FResult->CopyValue(*FEntry);
    text = FEntry->IsFresh() ? FResult->AsText() : FEntry->AsText();
  }
  EditLuku->setText(ToQString(text));
  // A fresh value shows selected, so that the next digit replaces it.
  if (FEntry->IsFresh())
    EditLuku->setSelection(0, 50);
  else
    EditLuku->deselect();
  EditLuku->update();
  SetShown(ErrorOver, FResult->IsOver());
  SetShown(ErrorUnder, FResult->IsUnder());
  SetShown(ButtonOK, FResult->InRange());
  if (!ButtonOK->isHidden()) ButtonOK->setFocus();
}

// Hiding the focused control leaves the focus with the form, not with the next
// control in the tab order.
void TFormNumerot::SetShown(QWidget* control, bool shown) {
  if (!shown && focusWidget() == control) setFocus();
  control->setVisible(shown);
}

void TFormNumerot::Button0Click(QObject* sender) {
  Number(static_cast<TButton*>(sender)->Tag);
}

void TFormNumerot::ButtonMiinusClick(QObject* sender) {
  const std::string caption = FromQString(static_cast<TButton*>(sender)->text());
  if (!caption.empty()) Oper(caption[0]);
}

void TFormNumerot::ButtonResultClick(QObject*) {
  CalcResult();
}

void TFormNumerot::ButtonDesClick(QObject*) {
  Decimal();
}

void TFormNumerot::ButtonBSClick(QObject*) {
  BS();
}

void TFormNumerot::ButtonSignClick(QObject*) {
  ChangeSign();
}

void TFormNumerot::LabelToClick(QObject*) {
  InitOrig();
}

void TFormNumerot::SpinButtonLukuUpClick(QObject*) {
  if (!Asking()) return;
  FEntry->AddFloat(1);
  UpdateDisplay();
}

void TFormNumerot::SpinButtonLukuDownClick(QObject*) {
  if (!Asking()) return;
  FEntry->AddFloat(-1);
  UpdateDisplay();
}

void TFormNumerot::ErrorOverMouseDown(QObject*, Qt::MouseButton button, TShiftState shift, int,
                                      int) {
  LimitMouseDown(ErrorOver, button, shift, &cDesim::NoMax);
}

void TFormNumerot::ErrorUnderMouseDown(QObject*, Qt::MouseButton button, TShiftState shift, int,
                                       int) {
  LimitMouseDown(ErrorUnder, button, shift, &cDesim::NoMin);
}

// Left: the value becomes the limit as the indicator shows it. Right with
// exactly Ctrl: the limit is lifted for this question.
void TFormNumerot::LimitMouseDown(TRadioButton* indicator, Qt::MouseButton button,
                                  TShiftState shift, void (cDesim::*lift)()) {
  if (!Asking()) return;
  if (button == Qt::LeftButton) {
    SetStrVal(FromQString(indicator->text()));
  } else if (button == Qt::RightButton && shift == (ssCtrl | ssRight)) {
    ((*FResult).*lift)();
    UpdateDisplay();
  }
}

void TFormNumerot::FormKeyPress(QObject*, char& key) {
  if (cDesim::IsOperator(key))
    Oper(key);
  else if (key == '\b')
    BS();
  else if (key == ',' || key == '.')
    Decimal();
  else if (key >= '0' && key <= '9')
    Number(key - '0');
  else if (key == '=')
    CalcResult();
  else if (key == 127)
    InitOrig();
  key = 0;
}

void TFormNumerot::FormShow(QObject*) {
  FOp = ' ';
  if (!Asking()) {
    // Shown outside a question: close again at once, as Cancel.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return;
  }
  UpdateDisplay();
}

// The form sees every typed character before its controls do.
void TFormNumerot::PreviewKeys() {
  installEventFilter(this);
  for (QWidget* w : findChildren<QWidget*>())
    w->installEventFilter(this);
}

bool TFormNumerot::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return TForm::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return false;  // dialog keys: default and cancel buttons, focus moves
    default:
      break;
  }
  char c = 0;
  if (key->key() == Qt::Key_Backspace)
    c = '\b';
  else if (key->key() == Qt::Key_Delete)
    c = 127;
  else if (!key->text().isEmpty())
    c = key->text().at(0).toLatin1();
  else
    return false;  // no character: arrows and other keys reach the controls
  Guarded([this, &c] { FormKeyPress(this, c); });
  return true;
}
