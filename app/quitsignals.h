#pragma once
// SIGTERM, SIGINT and SIGHUP (the terminal that started the program closed)
// end the program as closing its main window does: the signal only wakes the
// event loop, which then quits in the ordinary way. A hang-up ignored when
// the program starts (nohup) stays ignored.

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
