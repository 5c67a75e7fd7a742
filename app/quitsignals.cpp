#include "app/quitsignals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Whether a signal stays as the program found it: a hang-up ignored at the
// start (as nohup sets it) stays ignored.
bool KeptAsFound(int number) {
  struct sigaction found = {};
  return number == SIGHUP && ::sigaction(number, nullptr, &found) == 0 &&
         found.sa_handler == SIG_IGN;
}

int wakeFds[2] = {-1, -1};

// Async-signal-safe: one byte into the pipe the event loop watches.
void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(wakeFds[1], &byte, 1);
}

}  // namespace

QuitOnSignals::QuitOnSignals(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeFds) != 0) return;
  notifier_ = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    while (::read(wakeFds[0], buffer, sizeof buffer) > 0) {
    }
    emit Quit();
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : kQuitSignals)
    if (!KeptAsFound(number)) ::sigaction(number, &action, nullptr);
}

QuitOnSignals::~QuitOnSignals() {
  for (const int number : kQuitSignals)
    if (!KeptAsFound(number)) ::signal(number, SIG_DFL);
  delete notifier_;
  ::close(wakeFds[0]);
  ::close(wakeFds[1]);
  wakeFds[0] = wakeFds[1] = -1;
}
