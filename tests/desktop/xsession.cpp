/*
 * Brings up a private X display for a test and takes it down again. Start tries display numbers
 * until StartServer gets an Xvfb that reports itself ready; only then is display_ set, which
 * Environment and StartWindowManager read. A server that fails is ended at once so that the next
 * number can be tried, while a window manager that fails is not retried. Both programs are
 * launched through StartChild and ended through EndChild.
 */
#include "desktop/xsession.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include "desktop/xwindows.h"

namespace {

// Bounds each wait separately: StartServer may spend this long on the launch and again on the
// display number.
constexpr int kStartMs = 30000;
constexpr int kEndMs = 5000;
constexpr int kDisplayTries = 50;

// A display number nothing holds: no socket and no lock file.
bool LooksFree(int number) {
  // This is only a first sieve. Another process can take the number after the check; Xvfb then
  // ends, StartServer returns false and Start moves on.
  return !QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number)) &&
         !QFile::exists(QString("/tmp/.X%1-lock").arg(number));
}

std::string Missing(const char* program) {
  return std::string(program) + " is not installed; scripts/setup installs it";
}

// The end of a log file, for an error message.
std::string ReadTail(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "(no log)";
  return file.readAll().right(2000).toStdString();
}

}  // namespace

void StartChild(QProcess& process, const QString& program, const QStringList& args,
                const QProcessEnvironment& environment) {
  process.setProcessEnvironment(environment);
  // Runs in the child between fork and exec, and the setting outlives the exec. Linux ties the
  // signal to the thread that forked, so a child started from a short-lived thread gets SIGTERM
  // when that thread ends.
  process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  process.start(program, args);
}

XSession::~XSession() {
  // openbox is a client of Xvfb, so it goes first, while its display still exists.
  End(windowManager_);
  End(server_);
}

void EndChild(QProcess& process) {
  // A process that is not running has process id 0, and kill with 0 would signal the test's own
  // process group.
  if (process.state() == QProcess::NotRunning) return;
  ::kill(pid_t(process.processId()), SIGTERM);
  if (!process.waitForFinished(kEndMs)) {
    ::kill(pid_t(process.processId()), SIGKILL);
    process.waitForFinished(kEndMs);
  }
}

void XSession::End(std::unique_ptr<QProcess>& process) {
  if (!process) return;
  EndChild(*process);
  process.reset();
}

QProcessEnvironment XSession::Environment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", QString::fromStdString(display_));
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.remove("WAYLAND_DISPLAY");
  // A sanitized build reports leaks at exit with a failing status; those of
  // system libraries are not the program's.
  if (!environment.contains("LSAN_OPTIONS"))
    environment.insert("LSAN_OPTIONS", "suppressions=" DESKTOP_LSAN_SUPPRESSIONS);
  return environment;
}

bool XSession::Start() {
  for (const char* program : {"Xvfb", "openbox"}) {
    if (QStandardPaths::findExecutable(program).isEmpty()) {
      error_ = Missing(program);
      return false;
    }
  }
  // Sessions of tests run side by side spread over the numbers.
  const int first = 20 + int(::getpid() % 400);
  // Process id 1234 gives 1234 % 400 = 34, so numbers 54 to 103 are tried.
  for (int n = first, tries = 0; tries < kDisplayTries; ++n, ++tries) {
    if (LooksFree(n) && StartServer(n)) return StartWindowManager();
  }
  // A failed StartServer has left its own message, so this text appears only when every number
  // tried looked taken.
  if (error_.empty()) error_ = "no free X display number";
  return false;
}

// Xvfb writes its display number to -displayfd once it accepts connections;
// it ends at once when another server holds the number.
bool XSession::StartServer(int number) {
  server_ = std::make_unique<QProcess>();
  const QString log = logs_.filePath(QString("Xvfb-%1.log").arg(number));
  server_->setStandardErrorFile(log);
  // Descriptor 1 is the pipe QProcess reads, so a full line on it is the ready signal; stderr goes
  // to the log and cannot be mistaken for it.
  StartChild(*server_, "Xvfb",
             {QString(":%1").arg(number), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
              "-noreset", "-displayfd", "1"},
             QProcessEnvironment::systemEnvironment());
  if (!server_->waitForStarted(kStartMs)) {
    error_ = "Xvfb does not start: " + server_->errorString().toStdString();
    End(server_);
    return false;
  }
  QDeadlineTimer deadline(kStartMs);
  while (!server_->canReadLine() && server_->state() == QProcess::Running && !deadline.hasExpired())
    server_->waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
  if (!server_->canReadLine()) {
    error_ = "Xvfb :" + std::to_string(number) + " did not come up: " + ReadTail(log);
    End(server_);
    return false;
  }
  display_ = ":" + std::to_string(number);
  return true;
}

// A failure here leaves both processes in their members, and the destructor ends them.
bool XSession::StartWindowManager() {
  windowManager_ = std::make_unique<QProcess>();
  const QString log = logs_.filePath("openbox.log");
  windowManager_->setStandardOutputFile(log);
  windowManager_->setStandardErrorFile(log);
  QProcessEnvironment environment = Environment();
  environment.remove("QT_QPA_PLATFORM");
  StartChild(*windowManager_, "openbox", {"--sm-disable"}, environment);
  if (!windowManager_->waitForStarted(kStartMs)) {
    error_ = "openbox does not start: " + windowManager_->errorString().toStdString();
    return false;
  }
  XWindows windows(display_);
  QDeadlineTimer deadline(kStartMs);
  while (!windows.WindowManagerRunning()) {
    if (deadline.hasExpired() || windowManager_->state() != QProcess::Running) {
      error_ = "openbox did not take the screen on " + display_ + ": " + ReadTail(log);
      return false;
    }
    QThread::msleep(50);
  }
  return true;
}
