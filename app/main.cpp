// varvik: two terminal windows, on serial ports 3 and 4.

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "app/capturecontrol.h"
#include "app/quitsignals.h"
#include "app/terminals.h"
#include "numtext/numtext.h"
#include "platform/forms/application.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  LoadFormatSettingsFromLocale();
  std::optional<std::string> captureFolder;
  try {
    captureFolder = CaptureFolderArgument(QCoreApplication::arguments());
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "varvik: %s\nusage: varvik [--capture DIR]\n", error.what());
    return 2;
  }

  // SIGTERM and SIGINT end the program as closing the main window does, also
  // when they come during the start (a retry question runs a loop of its own).
  QuitOnSignals quitOnSignals;
  QObject::connect(&quitOnSignals, &QuitOnSignals::Quit, &application, &TApplication::Terminate);

  Terminals terminals;
  if (TApplication::Terminated()) return 0;
  QuitWhenClosed(terminals.Main());
  // Both windows write what they receive to files in that folder.
  if (captureFolder)
    for (TForm1* window : {&terminals.Main(), &terminals.Second()})
      window->Capture->Start(*captureFolder);
  terminals.Main().show();
  return application.exec();
}
