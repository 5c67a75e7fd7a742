#pragma once
// A real X server for tests: Xvfb on a free display number, 1920x1080x24,
// with openbox managing its windows. Both are ended by process id when the
// session ends, also when the test that owns it fails.

#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <string>

class XSession {
 public:
  XSession() = default;
  // Stops openbox, then Xvfb: SIGTERM, then SIGKILL after a bound.
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // Starts Xvfb and openbox and waits (bounded) until openbox manages the
  // screen; false with Error() when a program is missing or does not come up.
  bool Start();
  // ":<n>", once started.
  const std::string& Display() const { return display_; }
  const std::string& Error() const { return error_; }
  // The environment for a program on this display: DISPLAY set, Qt on xcb.
  QProcessEnvironment Environment() const;

 private:
  bool StartServer(int number);
  bool StartWindowManager();
  static void End(std::unique_ptr<QProcess>& process);

  QTemporaryDir logs_;
  std::unique_ptr<QProcess> server_;
  std::unique_ptr<QProcess> windowManager_;
  std::string display_;
  std::string error_;
};

// Starts program with args in environment, made to end with the test process
// should that die first.
void StartChild(QProcess& process, const QString& program, const QStringList& args,
                const QProcessEnvironment& environment);
// Ends a child by process id: SIGTERM, then SIGKILL after a bound.
void EndChild(QProcess& process);
