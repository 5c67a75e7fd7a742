#include "platform/forms/application.h"

#include "platform/forms/dialogs.h"

namespace {
bool terminated = false;
}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  Guarded([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

void TApplication::Terminate() {
  terminated = true;
  // quit closes the windows while the main loop runs and does nothing before
  // it; exit ends every loop running, a modal one before the main loop too,
  // and keeps later ones from waiting.
  QCoreApplication::quit();
  QCoreApplication::exit(0);
}

bool TApplication::Terminated() {
  return terminated;
}
