#pragma once
// The program's application object: every event Qt delivers runs through
// Guarded, so an exception that leaves any event handler (a key or mouse
// handler of a control, a slot) is shown by the default error report and the
// program goes on. Handlers bound with BindEvent are guarded already.

#include <QApplication>

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Ends the program's loops at once, also before the main loop runs: the
  // main loop quits as when the main window is closed, and every modal loop
  // running (a message box, a form shown modally) returns with no button
  // pressed. From then on Terminated() is true.
  static void Terminate();
  // Whether Terminate was called: code that asks the user again and again
  // (a retry question) stops asking.
  static bool Terminated();
};
