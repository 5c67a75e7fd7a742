#pragma once
// The numeric input dialog: a keypad calculator that asks for one number
// within limits.

#include <QDialog>
#include <memory>
#include <string>

#include "numerot/cdesim.h"
#include "numerot/mouseradio.h"

class QGroupBox;
class QPushButton;
class TClickLabel;
class TEdit;
class TCounter;
class TPanel;
class TSpinButton;
class QLabel;

// Asks for a number within [minimum, maximum], starting from value. True when
// the user accepted one; value then holds it, else value is untouched.
bool AskNumber(const std::string& prompt, double& value, int decimals, double minimum,
               double maximum);

class TFormNumerot : public QDialog {
  Q_OBJECT
 public:
  // Modal results.
  static constexpr int mrOk = 1;
  static constexpr int mrCancel = 2;

  explicit TFormNumerot(QWidget* parent = nullptr);
  ~TFormNumerot() override;

  // The one instance, created on first use and kept.
  static TFormNumerot& Instance();

  // One question; true when a value within the limits was accepted into value.
  bool Ask(const std::string& prompt, double& value, double minimum, double maximum, int decimals);
  // Runs the dialog modally and gives its modal result.
  int ShowModal();

  void Oper(char op);  // completes a pending operation, then makes op pending
  void CalcResult();   // the result becomes a fresh entry
  void Number(int digit);
  void ChangeSign();
  void BS();        // an empty entry takes back the pending operator
  void InitOrig();  // back to the starting value
  void Decimal();
  void SetStrVal(const std::string& text);  // a fresh entry of that value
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
  QLabel* LabelPrompt = nullptr;
  TPanel* PanelSyotto = nullptr;
  TMouseRadioButton* ErrorOver = nullptr;
  TCounter* CounterOrig = nullptr;
  TMouseRadioButton* ErrorUnder = nullptr;
  TClickLabel* LabelTo = nullptr;
  TEdit* EditLuku = nullptr;
  TSpinButton* SpinButtonLuku = nullptr;
  TPanel* PanelNumerot = nullptr;
  QGroupBox* GroupBoxNumerot = nullptr;
  QPushButton* Button0 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* Button4 = nullptr;
  QPushButton* Button5 = nullptr;
  QPushButton* Button6 = nullptr;
  QPushButton* Button7 = nullptr;
  QPushButton* Button8 = nullptr;
  QPushButton* Button9 = nullptr;
  QPushButton* ButtonDiv = nullptr;
  QPushButton* ButtonMul = nullptr;
  QPushButton* ButtonMiinus = nullptr;
  QPushButton* ButtonPlus = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* ButtonBS = nullptr;
  QPushButton* ButtonResult = nullptr;
  QPushButton* ButtonOK = nullptr;
  QPushButton* ButtonSign = nullptr;
  QPushButton* ButtonDes = nullptr;

 public slots:
  void reject() override;  // Escape and the close box: Cancel

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void PreviewKeys();
  void SetShown(QWidget* control, bool shown);
  void LimitMouseDown(TMouseRadioButton* indicator, Qt::MouseButton button, TShiftState shift,
                      void (cDesim::*lift)());

  std::unique_ptr<cDesim> FOperand;  // first operand of the pending operation
  std::unique_ptr<cDesim> FEntry;    // the number being typed, the second operand
  std::unique_ptr<cDesim> FResult;   // the value OK accepts
  char FOp = ' ';

  friend void BuildFormNumerot(TFormNumerot& form);
};

// Creates the controls of the form, sets their properties and binds their events.
void BuildFormNumerot(TFormNumerot& form);
