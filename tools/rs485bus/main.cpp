// rs485bus: a virtual two-wire RS-485 bus on pseudo-terminals.
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bus.h"
#include "options.h"

namespace {

constexpr int kBadArguments = 2;

// Blocks SIGTERM and SIGINT and gives a descriptor that becomes readable on them.
int SignalDescriptor() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // signalfd delivers only blocked signals; left unblocked, SIGTERM would end the process at once
  // and the links would stay behind.
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  // Writing to a pipe whose reader has gone then fails with an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  return signalfd(-1, &signals, SFD_CLOEXEC);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto options = ParseBusOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "rs485bus: %s\nTry 'rs485bus --help'.\n", error.c_str());
    return kBadArguments;
  }
  if (options->help) {
    std::fputs(BusUsage().c_str(), stdout);
    return 0;
  }
  struct stat dir {};
  if (stat(options->dir.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) {
    std::fprintf(stderr, "rs485bus: --dir: %s is not a folder\n", options->dir.c_str());
    return kBadArguments;
  }
  // Comes before Open makes the links, so a signal that arrives during the setup stays pending
  // until Run looks at the descriptor.
  const int signalFd = SignalDescriptor();
  Bus bus(*options);
  if (signalFd < 0 || !bus.Open(error)) {
    std::fprintf(stderr, "rs485bus: %s\n", signalFd < 0 ? std::strerror(errno) : error.c_str());
    return 1;
  }
  std::fputs(bus.Nodes().c_str(), stdout);
  std::printf("ready\n");
  // Standard output to a pipe is fully buffered, so without this a parent that waits for "ready"
  // would not see it.
  std::fflush(stdout);
  bus.Run(signalFd, STDIN_FILENO);
  bus.Close();
  std::fputs(bus.Summary().c_str(), stdout);
  return 0;
}
