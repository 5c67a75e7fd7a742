#include "terminal/terminals.h"

#include <QApplication>

#include "com485/com485.h"

Terminals::Terminals() {
  main_ = std::make_unique<TForm1>(nullptr);
  main_->Link->SetPort(3);
  second_ = std::make_unique<TForm1>(nullptr);
  second_->Link->SetPort(4);
  second_->show();
  main_->Link->OpenPort();
  second_->Link->OpenPort();
}

Terminals::~Terminals() {
  second_.reset();
  main_.reset();
}

void QuitWhenClosed(TForm1& mainWindow) {
  // A form's close box ends it through done(), which emits finished.
  QObject::connect(&mainWindow, &QDialog::finished, qApp, &QCoreApplication::quit);
}
