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
};
