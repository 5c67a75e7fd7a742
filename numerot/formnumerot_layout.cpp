// The layout of the numeric input dialog: its controls in the order of the
// layout table, their properties and their event bindings.

#include "kComp/counter.h"
#include "numerot/formnumerot.h"
#include "platform/forms/spinbutton.h"

namespace {

// Colours as 0x00BBGGRR.
constexpr TColor kLightBlue = 0xF0CAA6;
constexpr TColor kLightCyan = 0xFFFF80;
// Blue sits in the high byte here, where the usual RRGGBB order would read this value as red.
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kTeal = 0x808000;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kLime = 0x00FF00;
constexpr TColor kLightYellow = 0xE1FFFF;

// The size is in pixels, not points, so the text keeps its proportion to the fixed pixel bounds
// below.
QFont BoldArial(int pixelSize) {
  QFont f("Arial");
  f.setPixelSize(pixelSize);
  f.setBold(true);
  return f;
}

void Fill(QWidget* w, TColor color) {
  QPalette p = w->palette();
  // Labels and group boxes paint their background with Window, a line edit with Base; setting both
  // lets one helper serve them all.
  p.setColor(QPalette::Window, ColorToQColor(color));
  p.setColor(QPalette::Base, ColorToQColor(color));
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// A control of form on parent with its name and bounds.
template <class Control>
Control* Make(TFormNumerot* form, QWidget* parent, const char* name, QRect bounds) {
  auto* c = new Control(form, parent);
  c->SetName(name);
  // Bounds are relative to the parent, not the form: PanelSyotto at y 65 starts right below the 64
  // pixel prompt panel, which starts at 1.
  c->setGeometry(bounds);
  return c;
}

TPanel* Panel(TFormNumerot* form, QWidget* parent, const char* name, QRect bounds, TColor color) {
  auto* p = Make<TPanel>(form, parent, name, bounds);
  p->SetColor(color);
  return p;
}

TRadioButton* Indicator(TFormNumerot* form, QWidget* parent, const char* name, const char* caption,
                        QRect bounds) {
  auto* r = Make<TRadioButton>(form, parent, name, bounds);
  // A starting text: Ask replaces it with the formatted limit, and a left click reads that text
  // back as the new entry, so it must stay a number during a question.
  r->setText(caption);
  Fill(r, kRed);
  return r;
}

// One key of the pad. The member pointer lets a single loop create the button and store it in its
// form field; row must be 0 to 3 and column 0 to 4, as they index kKeyTop and kKeyLeft unchecked.
struct KeySpec {
  TButton* TFormNumerot::*field;
  const char* name;
  // Not just decoration for the four operators: ButtonMiinusClick passes the first character to
  // Oper, so it has to be one that IsOperator accepts, such as x for multiplication.
  const char* caption;
  int row;
  int column;
};

// clang-format off
constexpr KeySpec kKeys[] = {
    {&TFormNumerot::Button7, "Button7", "7", 0, 0},
    {&TFormNumerot::Button8, "Button8", "8", 0, 1},
    {&TFormNumerot::Button9, "Button9", "9", 0, 2},
    {&TFormNumerot::ButtonDiv, "ButtonDiv", "/", 0, 3},
    {&TFormNumerot::ButtonCancel, "ButtonCancel", "Cancel", 0, 4},
    {&TFormNumerot::Button4, "Button4", "4", 1, 0},
    {&TFormNumerot::Button5, "Button5", "5", 1, 1},
    {&TFormNumerot::Button6, "Button6", "6", 1, 2},
    {&TFormNumerot::ButtonMul, "ButtonMul", "x", 1, 3},
    {&TFormNumerot::ButtonBS, "ButtonBS", "<=", 1, 4},
    {&TFormNumerot::Button1, "Button1", "1", 2, 0},
    {&TFormNumerot::Button2, "Button2", "2", 2, 1},
    {&TFormNumerot::Button3, "Button3", "3", 2, 2},
    {&TFormNumerot::ButtonMiinus, "ButtonMiinus", "-", 2, 3},
    {&TFormNumerot::ButtonResult, "ButtonResult", "=", 2, 4},
    {&TFormNumerot::Button0, "Button0", "0", 3, 0},
    {&TFormNumerot::ButtonSign, "ButtonSign", "+/-", 3, 1},
    {&TFormNumerot::ButtonDes, "ButtonDes", ".", 3, 2},
    {&TFormNumerot::ButtonPlus, "ButtonPlus", "+", 3, 3},
    {&TFormNumerot::ButtonOK, "ButtonOK", "OK", 3, 4},
};
// clang-format on

constexpr int kKeyLeft[] = {16, 88, 160, 240, 320};
// Rows are 64 apart and keys 47 high, which leaves 17 pixels between them.
constexpr int kKeyTop[] = {16, 80, 144, 208};

}  // namespace

// Creates the controls parent first, then binds their events. The constructor calls PreviewKeys
// after InitForm, and that filters just the children existing by then, so a control added later
// would miss the key preview.
void TFormNumerot::Resource() {
  SetCaption("Input");
  // CustomizeWindowHint turns off the default title bar hints, so each wanted one is listed;
  // minimize and maximize are left out.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // The height is the sum of the two main panels, 137 + 320; change them together.
  setFixedSize(420, 457);

  PanelKysymys = Panel(this, this, "PanelKysymys", QRect(0, 0, 420, 137), kLightBlue);
  PanelKysymys->SetAlign(alTop);
  PanelKysymysTeksti =
      Panel(this, PanelKysymys, "PanelKysymysTeksti", QRect(1, 1, 418, 64), kLightBlue);
  PanelKysymysTeksti->SetAlign(alTop);
  LabelPrompt = Make<TLabel>(this, PanelKysymysTeksti, "LabelPrompt", QRect(1, 1, 416, 62));
  SetAlign(LabelPrompt, alClient);
  // Ask replaces this text with its prompt for each question.
  LabelPrompt->setText("Pellin pituus mm");
  LabelPrompt->setWordWrap(true);
  LabelPrompt->setFont(BoldArial(20));
  Fill(LabelPrompt, kLightCyan);

  PanelSyotto = Panel(this, PanelKysymys, "PanelSyotto", QRect(1, 65, 418, 71), kBlue);
  PanelSyotto->SetAlign(alClient);
  ErrorOver = Indicator(this, PanelSyotto, "ErrorOver", "Over", QRect(8, 1, 97, 17));
  CounterOrig = Make<TCounter>(this, PanelSyotto, "CounterOrig", QRect(8, 19, 97, 33));
  CounterOrig->SetColor(kLime);
  CounterOrig->setFont(BoldArial(16));
  CounterOrig->Ini()->SetAutoSave(false);
  // The counter and the arrow label share one handler, so a click on either returns to the
  // starting value.
  CounterOrig->SetOnClick([this](QObject* sender) { LabelToClick(sender); });
  ErrorUnder = Indicator(this, PanelSyotto, "ErrorUnder", "Under", QRect(8, 53, 97, 17));
  LabelTo = Make<TLabel>(this, PanelSyotto, "LabelTo", QRect(112, 22, 26, 26));
  LabelTo->setText("=>");
  LabelTo->setFont(BoldArial(16));
  LabelTo->setStyleSheet("color: white");
  LabelTo->OnClick = [this](QObject* sender) { LabelToClick(sender); };
  EditLuku = Make<TEdit>(this, PanelSyotto, "EditLuku", QRect(144, 14, 193, 42));
  EditLuku->setText("0");
  // The edit is display only: typed characters go through eventFilter to FormKeyPress, and
  // UpdateDisplay writes the text.
  EditLuku->setReadOnly(true);
  // UpdateDisplay selects a fresh value and may then move the focus to OK; the selection has to
  // survive that, as it shows that the next digit replaces the value.
  EditLuku->HideSelection = false;
  EditLuku->setFont(BoldArial(29));
  Fill(EditLuku, kLightYellow);
  SpinButtonLuku = Make<TSpinButton>(this, PanelSyotto, "SpinButtonLuku", QRect(360, 1, 57, 69));
  SetAlign(SpinButtonLuku, alRight);
  SpinButtonLuku->OnUpClick = [this](QObject* sender) { SpinButtonLukuUpClick(sender); };
  SpinButtonLuku->OnDownClick = [this](QObject* sender) { SpinButtonLukuDownClick(sender); };

  PanelNumerot = Make<TPanel>(this, this, "PanelNumerot", QRect(0, 137, 420, 320));
  PanelNumerot->SetAlign(alClient);
  GroupBoxNumerot = Make<TGroupBox>(this, PanelNumerot, "GroupBoxNumerot", QRect(1, 1, 418, 318));
  SetAlign(GroupBoxNumerot, alClient);
  Fill(GroupBoxNumerot, kTeal);
  // Qt's default tab order follows creation, so the order of kKeys is also the order in which Tab
  // visits the keys.
  for (const KeySpec& k : kKeys) {
    TButton* b =
        Make<TButton>(this, GroupBoxNumerot, k.name,
                      QRect(kKeyLeft[k.column], kKeyTop[k.row], k.column == 4 ? 65 : 59, 47));
    b->setText(k.caption);
    // Cancel has the longest caption and gets a smaller font to fit its 65 pixel key.
    b->setFont(BoldArial(k.field == &TFormNumerot::ButtonCancel ? 16 : 29));
    this->*(k.field) = b;
  }
  // The fields are null until the loop above has filled them, so this array and the bindings below
  // must come after it.
  TButton* digits[] = {Button0, Button1, Button2, Button3, Button4,
                       Button5, Button6, Button7, Button8, Button9};
  for (int i = 0; i < 10; ++i) {
    // Button0Click sends Tag to Number as the digit, so each button must stand at the index equal
    // to its caption.
    digits[i]->Tag = i;
    digits[i]->OnClick = [this](QObject* sender) { Button0Click(sender); };
  }
  for (TButton* b : {ButtonMiinus, ButtonPlus, ButtonDiv, ButtonMul})
    b->OnClick = [this](QObject* sender) { ButtonMiinusClick(sender); };
  ButtonResult->OnClick = [this](QObject* sender) { ButtonResultClick(sender); };
  ButtonDes->OnClick = [this](QObject* sender) { ButtonDesClick(sender); };
  ButtonBS->OnClick = [this](QObject* sender) { ButtonBSClick(sender); };
  ButtonSign->OnClick = [this](QObject* sender) { ButtonSignClick(sender); };
  // Ask takes the value only when ShowModal returns mrOk. The event filter lets Enter and Escape
  // pass, so they can reach the default and cancel buttons.
  BindModalResult(ButtonOK, mrOk);
  ButtonOK->setDefault(true);
  BindModalResult(ButtonCancel, mrCancel);
  SetCancelButton(ButtonCancel);
  // Ask creates the registers before ShowModal, so FormShow can draw the first display; without a
  // question it closes the form again.
  OnShow = [this](QObject* sender) { FormShow(sender); };
  // Bound to the mouse press because the handler needs the button and shift state: left takes the
  // limit as the value, Ctrl with right lifts it.
  ErrorOver->OnMouseDown = [this](QObject* s, Qt::MouseButton b, TShiftState sh, int x, int y) {
    ErrorOverMouseDown(s, b, sh, x, y);
  };
  ErrorUnder->OnMouseDown = [this](QObject* s, Qt::MouseButton b, TShiftState sh, int x, int y) {
    ErrorUnderMouseDown(s, b, sh, x, y);
  };
  // OK starts with the focus, and UpdateDisplay gives it back whenever the result is in range.
  ButtonOK->setFocus();
}
