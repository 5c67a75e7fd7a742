// The layout of the numeric input dialog: controls, properties, event bindings.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "kComp/counter.h"
#include "numerot/clicklabel.h"
#include "numerot/edit.h"
#include "numerot/formnumerot.h"
#include "numerot/spinbutton.h"

namespace {

// Colours as 0x00BBGGRR.
constexpr TColor kLightBlue = 0xF0CAA6;
constexpr TColor kLightCyan = 0xFFFF80;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kTeal = 0x808000;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kLime = 0x00FF00;
constexpr TColor kLightYellow = 0xE1FFFF;

QFont BoldArial(int pixelSize) {
  QFont f("Arial");
  f.setPixelSize(pixelSize);
  f.setBold(true);
  return f;
}

void Fill(QWidget* w, TColor color) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, ColorToQColor(color));
  p.setColor(QPalette::Base, ColorToQColor(color));
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

TPanel* Panel(QWidget* parent, const char* name, QRect bounds) {
  auto* p = new TPanel(parent);
  p->setObjectName(name);
  p->setGeometry(bounds);
  return p;
}

TMouseRadioButton* Indicator(QWidget* parent, const char* name, const char* caption, QRect bounds) {
  auto* r = new TMouseRadioButton(QString::fromLatin1(caption), parent);
  r->setObjectName(name);
  r->setGeometry(bounds);
  Fill(r, kRed);
  return r;
}

struct KeySpec {
  QPushButton* TFormNumerot::*field;
  const char* name;
  const char* caption;
  int row;
  int column;
};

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

constexpr int kKeyLeft[] = {16, 88, 160, 240, 320};
constexpr int kKeyTop[] = {16, 80, 144, 208};

void BuildKeys(TFormNumerot& f) {
  for (const KeySpec& k : kKeys) {
    auto* b = new QPushButton(QString::fromLatin1(k.caption), f.GroupBoxNumerot);
    b->setObjectName(k.name);
    b->setGeometry(kKeyLeft[k.column], kKeyTop[k.row], k.column == 4 ? 65 : 59, 47);
    b->setFont(BoldArial(29));
    f.*(k.field) = b;
  }
  f.ButtonCancel->setFont(BoldArial(16));
  QPushButton* digits[] = {f.Button0, f.Button1, f.Button2, f.Button3, f.Button4,
                           f.Button5, f.Button6, f.Button7, f.Button8, f.Button9};
  for (int i = 0; i < 10; ++i)
    digits[i]->setProperty("Tag", i);
  f.ButtonOK->setDefault(true);
}

void BuildUpperPanel(TFormNumerot& f) {
  f.PanelKysymys = Panel(&f, "PanelKysymys", QRect(0, 0, 420, 137));
  f.PanelKysymys->SetColor(kLightBlue);
  f.PanelKysymysTeksti = Panel(f.PanelKysymys, "PanelKysymysTeksti", QRect(1, 1, 418, 64));
  f.PanelKysymysTeksti->SetColor(kLightBlue);
  f.LabelPrompt = new QLabel("Pellin pituus mm", f.PanelKysymysTeksti);
  f.LabelPrompt->setObjectName("LabelPrompt");
  f.LabelPrompt->setGeometry(f.PanelKysymysTeksti->ClientRect());
  f.LabelPrompt->setWordWrap(true);
  f.LabelPrompt->setFont(BoldArial(20));
  Fill(f.LabelPrompt, kLightCyan);

  f.PanelSyotto = Panel(f.PanelKysymys, "PanelSyotto", QRect(1, 65, 418, 71));
  f.PanelSyotto->SetColor(kBlue);
  f.ErrorOver = Indicator(f.PanelSyotto, "ErrorOver", "Over", QRect(8, 1, 97, 17));
  f.CounterOrig = new TCounter(f.PanelSyotto);
  f.CounterOrig->setObjectName("CounterOrig");
  f.CounterOrig->setGeometry(8, 19, 97, 33);
  f.CounterOrig->SetColor(kLime);
  f.CounterOrig->setFont(BoldArial(16));
  f.ErrorUnder = Indicator(f.PanelSyotto, "ErrorUnder", "Under", QRect(8, 53, 97, 17));
  f.LabelTo = new TClickLabel("=>", f.PanelSyotto);
  f.LabelTo->setObjectName("LabelTo");
  f.LabelTo->setGeometry(112, 22, 26, 26);
  f.LabelTo->setFont(BoldArial(16));
  f.LabelTo->setStyleSheet("color: white");
  f.EditLuku = new TEdit("0", f.PanelSyotto);
  f.EditLuku->setObjectName("EditLuku");
  f.EditLuku->setGeometry(144, 14, 193, 42);
  f.EditLuku->setReadOnly(true);
  f.EditLuku->HideSelection = false;
  f.EditLuku->setFont(BoldArial(29));
  Fill(f.EditLuku, kLightYellow);
  f.SpinButtonLuku = new TSpinButton(f.PanelSyotto);
  f.SpinButtonLuku->setObjectName("SpinButtonLuku");
  const QRect client = f.PanelSyotto->ClientRect();
  f.SpinButtonLuku->setGeometry(client.right() + 1 - 57, client.top(), 57, client.height());
}

void BuildLowerPanel(TFormNumerot& f) {
  f.PanelNumerot = Panel(&f, "PanelNumerot", QRect(0, 137, 420, 457 - 137));
  f.GroupBoxNumerot = new QGroupBox(f.PanelNumerot);
  f.GroupBoxNumerot->setObjectName("GroupBoxNumerot");
  f.GroupBoxNumerot->setGeometry(f.PanelNumerot->ClientRect());
  Fill(f.GroupBoxNumerot, kTeal);
  BuildKeys(f);
}

template <typename Handler>
auto Bind(TFormNumerot& f, Handler handler) {
  return [&f, handler](auto... args) { (f.*handler)(args...); };
}

void BindEvents(TFormNumerot& f) {
  for (QPushButton* b : {f.Button0, f.Button1, f.Button2, f.Button3, f.Button4, f.Button5,
                         f.Button6, f.Button7, f.Button8, f.Button9})
    QObject::connect(b, &QPushButton::clicked, &f, [&f, b] { f.Button0Click(b); });
  for (QPushButton* b : {f.ButtonMiinus, f.ButtonPlus, f.ButtonDiv, f.ButtonMul})
    QObject::connect(b, &QPushButton::clicked, &f, [&f, b] { f.ButtonMiinusClick(b); });
  const std::pair<QPushButton*, void (TFormNumerot::*)(QObject*)> single[] = {
      {f.ButtonResult, &TFormNumerot::ButtonResultClick},
      {f.ButtonDes, &TFormNumerot::ButtonDesClick},
      {f.ButtonBS, &TFormNumerot::ButtonBSClick},
      {f.ButtonSign, &TFormNumerot::ButtonSignClick},
  };
  for (const auto& [b, h] : single)
    QObject::connect(b, &QPushButton::clicked, &f, [&f, b, h] { (f.*h)(b); });
  QObject::connect(f.ButtonOK, &QPushButton::clicked, &f, [&f] { f.done(TFormNumerot::mrOk); });
  QObject::connect(f.ButtonCancel, &QPushButton::clicked, &f,
                   [&f] { f.done(TFormNumerot::mrCancel); });
  f.LabelTo->OnClick = Bind(f, &TFormNumerot::LabelToClick);
  f.CounterOrig->SetOnClick(Bind(f, &TFormNumerot::LabelToClick));
  f.SpinButtonLuku->OnUpClick = Bind(f, &TFormNumerot::SpinButtonLukuUpClick);
  f.SpinButtonLuku->OnDownClick = Bind(f, &TFormNumerot::SpinButtonLukuDownClick);
  f.ErrorOver->OnMouseDown = Bind(f, &TFormNumerot::ErrorOverMouseDown);
  f.ErrorUnder->OnMouseDown = Bind(f, &TFormNumerot::ErrorUnderMouseDown);
}

}  // namespace

void BuildFormNumerot(TFormNumerot& f) {
  f.setObjectName("FormNumerot");
  f.setWindowTitle("Input");
  f.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  f.setFixedSize(420, 457);
  BuildUpperPanel(f);
  BuildLowerPanel(f);
  BindEvents(f);
  f.ButtonOK->setFocus();
}
