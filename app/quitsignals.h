#pragma once
// SIGTERM and SIGINT end the program as closing its main window does: the
// signal only wakes the event loop, which then quits in the ordinary way.

#include <QObject>

class QSocketNotifier;

class QuitOnSignals : public QObject {
  Q_OBJECT
 public:
  // Installs the handlers; one object per process.
  explicit QuitOnSignals(QObject* parent = nullptr);
  ~QuitOnSignals() override;

 signals:
  void Quit();

 private:
  QSocketNotifier* notifier_ = nullptr;
};
