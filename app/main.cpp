// varvik: two terminal windows, on serial ports 3 and 4.

#include <optional>
#include <string>

#include "app/commandline.h"
#include "app/programtimeline.h"
#include "app/quitsignals.h"
#include "terminal/capturecontrol.h"
#include "kinicomp/resolveininame.h"
#include "numtext/numtext.h"
#include "platform/forms/application.h"
#include "terminal/terminals.h"

int main(int argc, char** argv) {
  // Before the application object, so that --help and --version need no display.
  std::optional<std::string> captureFolder;
  if (const int exitCode = TakeCommandLine(argc, argv, captureFolder); exitCode >= 0)
    return exitCode;
  TApplication application(argc, argv);
  LoadFormatSettingsFromLocale();

  // SIGTERM, SIGINT and SIGHUP end the program as closing the main window does, also
  // when they come during the start (a retry question runs a loop of its own).
  QuitOnSignals quitOnSignals;
  QObject::connect(&quitOnSignals, &QuitOnSignals::Quit, &application, &TApplication::Terminate);

  Terminals terminals;
  if (TApplication::Terminated()) return 0;
  QuitWhenClosed(terminals.Main());
  // One timeline for both windows, opened from either.
  ProgramTimeline timeline(terminals, ResolveIniName("", ".ini"));
  // Both windows write what they receive to files in that folder.
  if (captureFolder)
    for (TForm1* window : {&terminals.Main(), &terminals.Second()})
      window->Capture->Start(*captureFolder);
  terminals.Main().show();
  return application.exec();
}
