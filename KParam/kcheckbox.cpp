/*
 * Hands owner and parent to TCheckBoxIni, which does the work.
 */
#include "KParam/kcheckbox.h"

TkCheckBox::TkCheckBox(TComponent* owner, QWidget* parent) : TCheckBoxIni(owner, parent) {}
