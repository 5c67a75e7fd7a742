// varvik-sniff: records serial ports headless as pcapng, and is Wireshark's
// extcap for them. Needs no display.
#include <pthread.h>
#include <signal.h>

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <thread>

#include "platform/serial/portlist.h"
#include "sniff/extcap.h"
#include "sniff/recording.h"
#include "sniff/sniffoptions.h"

namespace {

// SIGTERM, SIGINT and SIGHUP are taken by a thread of their own (blocked
// everywhere else), which stops the recording.
sigset_t EndSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

void StopOnSignals(Recording& recording) {
  std::thread([&recording] {
    const sigset_t endSignals = EndSignals();
    int signal = 0;
    while (sigwait(&endSignals, &signal) != 0) {
    }
    recording.Stop();
  }).detach();
}

int Fail(const std::string& what) {
  std::cerr << "varvik-sniff: " << what << "\n";
  return kSniffFailed;
}

int Record(const SniffOptions& options, bool toFifo) {
  Recording recording(options);
  std::string error;
  if (!recording.OpenPorts(error)) return Fail(error);
  if (!(toFifo ? recording.BeginFifo(error) : recording.BeginFiles(error))) return Fail(error);
  StopOnSignals(recording);
  if (!recording.Run() && !recording.ReaderGone()) return Fail(recording.Failure());
  return 0;
}

int Capture(SniffOptions options) {
  const std::vector<ExtcapInterface> interfaces =
      ExtcapInterfacesOf(CreateSerialPortList()->Devices());
  const std::string device = ExtcapDevice(interfaces, options.extcapInterface);
  if (device.empty()) return Fail("no such interface: " + options.extcapInterface);
  options.ports = {device};
  if (options.baud == 0) options.baud = 9600;
  return Record(options, true);
}

}  // namespace

int main(int argc, char** argv) {
  const sigset_t endSignals = EndSignals();
  pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
  // A FIFO whose reader has gone fails the write instead of ending the program.
  signal(SIGPIPE, SIG_IGN);
  // An event loop for the recording's timers; no display. Qt's own loop
  // wakes for less work than GLib's, and a few timers need no more.
  qputenv("QT_NO_GLIB", "1");
  QCoreApplication application(argc, argv);

  const SniffOptions options = ParseSniffOptions(std::vector<std::string>(argv + 1, argv + argc));
  using Action = SniffOptions::Action;
  switch (options.action) {
    case Action::Fail:
      std::cerr << "varvik-sniff: " << options.error << "\nTry 'varvik-sniff --help'.\n";
      return kSniffBadArguments;
    case Action::Help:
      std::cout << SniffHelp();
      return 0;
    case Action::Version:
      std::cout << "varvik-sniff " << VARVIK_VERSION << "\n";
      return 0;
    case Action::ExtcapInterfaces:
      std::cout << ExtcapInterfacesText(ExtcapInterfacesOf(CreateSerialPortList()->Devices()),
                                        VARVIK_VERSION);
      return 0;
    case Action::ExtcapDlts:
      std::cout << ExtcapDltsText();
      return 0;
    case Action::ExtcapConfig:
      std::cout << ExtcapConfigText();
      return 0;
    case Action::ExtcapCapture:
      return Capture(options);
    case Action::Record:
      return Record(options, false);
  }
  return kSniffFailed;
}
