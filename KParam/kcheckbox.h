#pragma once
// TkCheckBox: the persisted check box that forms use. It adds only its class
// name, which gives its binding the GenName kCheckBox and its caption rule the
// prefix kCheckBox.

#include "kinicomp/checkboxini.h"

class TkCheckBox : public TCheckBoxIni {
  Q_OBJECT

 public:
  explicit TkCheckBox(TComponent* owner, QWidget* parent = nullptr);
};
