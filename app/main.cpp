// varvik: two terminal windows, on serial ports 3 and 4.

#include "app/form1.h"
#include "app/quitsignals.h"
#include "com485/com485.h"
#include "numtext/numtext.h"
#include "platform/application.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  LoadFormatSettingsFromLocale();

  auto* first = new TForm1(nullptr);
  first->Link->SetPort(3);
  auto* second = new TForm1(nullptr);
  second->Link->SetPort(4);
  second->show();
  first->Link->OpenPort();
  second->Link->OpenPort();

  // Closing the main window ends the program; closing the second only hides it.
  QObject::connect(first, &QDialog::finished, &application, &QApplication::quit);
  QuitOnSignals quitOnSignals;
  QObject::connect(&quitOnSignals, &QuitOnSignals::Quit, &application, &QApplication::quit);
  first->show();
  const int result = application.exec();

  // Links close their ports and store their settings, savers the placements.
  delete second;
  delete first;
  return result;
}
