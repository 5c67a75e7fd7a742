#pragma once
// The numeric input dialog: a keypad calculator that asks for one number
// within limits.

#include <memory>
#include <string>

#include "numerot/cdesim.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"

class TCounter;
class TPanel;
class TSpinButton;

// Asks for a number within [minimum, maximum], starting from value. True when
// the user accepted one; value then holds it, else value is untouched.
bool AskNumber(const std::string& prompt, double& value, int decimals, double minimum,
               double maximum);

class TFormNumerot : public TForm {
  Q_OBJECT
 public:
  // The form FormNumerot, built from its layout.
  explicit TFormNumerot(TComponent* owner = nullptr);
  ~TFormNumerot() override;

  // The one instance, created with no owner on first use and kept.
  static TFormNumerot& Instance();

  // One question; true when a value within the limits was accepted into value.
  bool Ask(const std::string& prompt, double& value, double minimum, double maximum, int decimals);
  void Oper(char op);  // completes a pending operation, then makes op pending
  void CalcResult();   // the result becomes a fresh entry
  void Number(int digit);
  void ChangeSign();
  void BS();        // an empty entry takes back the pending operator
  void InitOrig();  // back to the starting value
  void Decimal();
  // A fresh entry of that value; a text beyond the double range gives the
  // largest double of its sign.
  void SetStrVal(const std::string& text);
  void UpdateDisplay();

  // Handlers, bound by the form layout.
  void Button0Click(QObject* sender);
  void ButtonMiinusClick(QObject* sender);
  void ButtonResultClick(QObject* sender);
  void ButtonDesClick(QObject* sender);
  void ButtonBSClick(QObject* sender);
  void ButtonSignClick(QObject* sender);
  void LabelToClick(QObject* sender);
  void SpinButtonLukuUpClick(QObject* sender);
  void SpinButtonLukuDownClick(QObject* sender);
  void ErrorOverMouseDown(QObject* sender, Qt::MouseButton button, TShiftState shift, int x, int y);
  void ErrorUnderMouseDown(QObject* sender, Qt::MouseButton button, TShiftState shift, int x,
                           int y);
  void FormKeyPress(QObject* sender, char& key);  // every character is consumed
  void FormShow(QObject* sender);

  bool Asking() const { return FEntry != nullptr; }
  char PendingOp() const { return FOp; }
  const cDesim* ResultRegister() const { return FResult.get(); }

  // Controls of the form.
  TPanel* PanelKysymys = nullptr;
  TPanel* PanelKysymysTeksti = nullptr;
  TLabel* LabelPrompt = nullptr;
  TPanel* PanelSyotto = nullptr;
  TRadioButton* ErrorOver = nullptr;
  TCounter* CounterOrig = nullptr;
  TRadioButton* ErrorUnder = nullptr;
  TLabel* LabelTo = nullptr;
  TEdit* EditLuku = nullptr;
  TSpinButton* SpinButtonLuku = nullptr;
  TPanel* PanelNumerot = nullptr;
  TGroupBox* GroupBoxNumerot = nullptr;
  TButton* Button0 = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TButton* Button3 = nullptr;
  TButton* Button4 = nullptr;
  TButton* Button5 = nullptr;
  TButton* Button6 = nullptr;
  TButton* Button7 = nullptr;
  TButton* Button8 = nullptr;
  TButton* Button9 = nullptr;
  TButton* ButtonDiv = nullptr;
  TButton* ButtonMul = nullptr;
  TButton* ButtonMiinus = nullptr;
  TButton* ButtonPlus = nullptr;
  TButton* ButtonCancel = nullptr;
  TButton* ButtonBS = nullptr;
  TButton* ButtonResult = nullptr;
  TButton* ButtonOK = nullptr;
  TButton* ButtonSign = nullptr;
  TButton* ButtonDes = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Resource();
  void PreviewKeys();
  void SetShown(QWidget* control, bool shown);
  void LimitMouseDown(TRadioButton* indicator, Qt::MouseButton button, TShiftState shift,
                      void (cDesim::*lift)());

  std::unique_ptr<cDesim> FOperand;  // first operand of the pending operation
  std::unique_ptr<cDesim> FEntry;    // the number being typed, the second operand
  std::unique_ptr<cDesim> FResult;   // the value OK accepts
  char FOp = ' ';
};
