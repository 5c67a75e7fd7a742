#pragma once
// TkParam: a value panel whose number the user changes by clicking it. The
// click asks for the number on the keypad dialog with the panel's prompt,
// decimals and limits; an accepted number becomes the value and is written to
// the INI file at once.

#include <functional>
#include <string>

#include "kComp/counter.h"

using TNotifyAskEvent = std::function<bool(QObject* sender, double& val)>;

class TkParam : public TCounter {
  Q_OBJECT
 public:
  // Bevel width 1, label width 30, limits 0 and 100000, INI GenName "Param";
  // its click runs ParamClick.
  explicit TkParam(TComponent* owner, QWidget* parent = nullptr);
  ~TkParam() override;

  double MinValue = 0;
  double MaxValue = 100000;
  std::string Prompt;
  // May veto the question (false) or change the value it starts from.
  TNotifyAskEvent BeforeAsk;
  // May veto the answer (false) or change it; a changed one is set as it is.
  TNotifyAskEvent AfterAsk;
  // Its result is AskValue's once the value has been set and saved.
  TNotifyAskEvent AfterSet;

  // The click handler: AskValue, its result dropped.
  virtual void ParamClick(QObject* sender);
  // Asks for a new value; true when one was set (and AfterSet agreed). An INI
  // write error passes on to the caller.
  virtual bool AskValue();

 private:
  std::string QuestionText() const;
};
