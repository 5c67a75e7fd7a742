// How soon a window that plays a Modbus slave answers: a libmodbus master on
// one rs485bus node polls slave 17, served by the second window (offscreen)
// on another, while a third node listens and stamps every byte it reads.
// The silence between the request's last byte and the reply's first is the
// device's reply time; the window waits 3.5 characters of it (the frame's
// end) and should start its reply within 2 ms (plus DelayMs) of that. A
// libmodbus slave in the window's place gives the bus's own floor.
//   device_reply_bench [polls, default 300] [baud, default 115200] [DelayMs, default 0]

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "busprocess.h"
#include "modbus/crc.h"
#include "modbus/rtumonitor.h"
#include "platform/forms/inifile.h"
#include "platform/forms/program.h"
#include "support/modbuspeer.h"
#include "support/percentile.h"
#include "deviceui/devicecontrol.h"
#include "terminal/terminals.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
constexpr int kSlave = 17;

// Reads a node and stamps each read as it returns, until stopped.
class Listener {
 public:
  explicit Listener(const std::string& link) : fd_(open(link.c_str(), O_RDWR | O_NOCTTY)) {
    termios t{};
    if (fd_ >= 0 && tcgetattr(fd_, &t) == 0) {
      cfmakeraw(&t);
      t.c_cc[VMIN] = 1;
      t.c_cc[VTIME] = 0;
      tcsetattr(fd_, TCSANOW, &t);
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~Listener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  struct Read {
    Clock::time_point time;
    std::string bytes;
  };
  // Stops listening; every read, in order.
  std::vector<Read> Reads() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return reads_;
  }

 private:
  void Run() {
    char buffer[4096];
    while (!stop_ && fd_ >= 0) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      const Clock::time_point now = Clock::now();
      if (n > 0) reads_.push_back({now, std::string(buffer, size_t(n))});
    }
  }

  int fd_;
  std::atomic<bool> stop_ = false;
  std::vector<Read> reads_;
  std::thread thread_;
};

struct Figures {
  std::vector<double> silenceMs;  // request's last byte to the reply's first
  std::vector<double> callMs;     // the master's call, less the two frames' line time
  int failed = 0;
  int splitByBus = 0;  // requests with a silence of the frame gap inside
};

// Each byte's time: the read's, less the line time of the bytes after it.
std::vector<Clock::time_point> ByteTimes(const std::vector<Listener::Read>& reads,
                                         microseconds byte) {
  std::vector<Clock::time_point> times;
  for (const Listener::Read& read : reads)
    for (size_t i = 0; i < read.bytes.size(); ++i)
      times.push_back(read.time - byte * int64_t(read.bytes.size() - 1 - i));
  return times;
}

// Finds each request of 8 bytes in what the listener heard, the silence
// before its reply of 9 when one follows, and whether the bus split the
// request itself with a silence as long as the frame gap (a slave that keeps
// to the frame gap takes its parts for two frames and answers neither).
void Silences(const std::vector<Listener::Read>& reads, int baud, Figures& figures) {
  const microseconds byte = RtuTimingFor(baud).byte, gap = RtuTimingFor(baud).betweenFrames;
  std::string heard;
  for (const Listener::Read& read : reads)
    heard += read.bytes;
  const std::vector<Clock::time_point> times = ByteTimes(reads, byte);
  for (size_t at = 0; at + 8 <= heard.size();) {
    const std::string_view request(heard.data() + at, 8);
    if (request[0] != kSlave || request[1] != 3 || !EndsWithModbusCrc(request)) {
      ++at;
      continue;
    }
    for (size_t i = at + 1; i < at + 8; ++i)
      if (times[i] - byte - times[i - 1] >= gap) {
        ++figures.splitByBus;
        break;
      }
    at += 8;
    if (at + 9 > heard.size() || !EndsWithModbusCrc(std::string_view(heard.data() + at, 9)))
      continue;
    // The reply's first byte took a byte time to arrive.
    const auto silence = times[at] - byte - times[at - 1];
    figures.silenceMs.push_back(std::chrono::duration<double, std::milli>(silence).count());
    at += 9;
  }
}

// Polls `polls` times from node 6, while the event loop runs.
void Poll(const std::string& link, int baud, int polls, microseconds byte, Figures& figures) {
  modbus_t* master = ConnectRtu(link, baud, kSlave, 1000);
  if (!master) {
    figures.failed = polls;
    return;
  }
  uint16_t registers[2];
  for (int i = 0; i < polls; ++i) {
    const auto start = Clock::now();
    if (modbus_read_registers(master, 0, 2, registers) != 2) {
      std::fprintf(stderr, "poll %d: %s\n", i, modbus_strerror(errno));
      ++figures.failed;
      modbus_flush(master);
      continue;
    }
    const auto call = Clock::now() - start - byte * 17;
    figures.callMs.push_back(std::chrono::duration<double, std::milli>(call).count());
    usleep(5000);
  }
  modbus_close(master);
  modbus_free(master);
}

struct Bus {
  QTemporaryDir dir;
  QString previous = QDir::currentPath();
  BusProcess process;
  bool ok = false;

  // The master on node 6 does not hear itself; neither does a library slave
  // on node 4 (libmodbus takes its own echo for a request).
  Bus(int baud, const char* noEcho) {
    ok = process.Start(RS485BUS_PATH, {"--dir", dir.path().toStdString(), "--nodes", "3,4,5,6",
                                       "--baud", std::to_string(baud), "--no-echo", noEcho});
    QDir::setCurrent(dir.path());
  }
  ~Bus() {
    process.Stop();
    QDir::setCurrent(previous);
  }
};

void WriteSettings(const Bus& bus, int baud, int delayMs) {
  const std::string name = ProgramFileName();
  TIniFile ini(name.substr(name.find_last_of('/') + 1) + ".ini");
  ini.WriteString("Ports", "3", bus.process.Link(3));
  ini.WriteString("Ports", "4", bus.process.Link(4));
  for (const char* section : {"Com485-Params", "Com485_1-Params"})
    ini.WriteString(section, "Baud", std::to_string(baud));
  ini.WriteString("Com485_1-Params", "Port", "4");
  ini.WriteString("Form1_1-Slave", "Enabled", "1");
  ini.WriteString("Form1_1-Slave", "Addresses", std::to_string(kSlave));
  ini.WriteString("Form1_1-Slave", "Table", "table.csv");
  ini.WriteString("Form1_1-Slave", "DelayMs", std::to_string(delayMs));
  std::ofstream("table.csv") << "table,address,value\nholding,0,42\nholding,1,500\n";
}

// The window on node 4 answers, or a libmodbus slave there when `library`.
Figures Run(int polls, int baud, int delayMs, bool library) {
  Figures figures;
  Bus bus(baud, library ? "4,6" : "6");
  if (!bus.ok) return figures.failed = polls, figures;
  const microseconds byte = RtuTimingFor(baud).byte;
  std::unique_ptr<Terminals> windows;
  std::unique_ptr<LibrarySlave> slave;
  if (library) {
    slave = std::make_unique<LibrarySlave>(bus.process.Link(4), baud, kSlave, 0);
  } else {
    WriteSettings(bus, baud, delayMs);
    windows = std::make_unique<Terminals>();
    windows->Main().show();
    windows->Second().show();
    const auto shown = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < shown)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  Listener listener(bus.process.Link(5));
  std::atomic<bool> done = false;
  std::thread master([&] {
    Poll(bus.process.Link(6), baud, polls, byte, figures);
    done = true;
  });
  while (!done)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  master.join();
  Silences(listener.Reads(), baud, figures);
  return figures;
}

void Print(const char* who, int baud, int delayMs, const Figures& f) {
  std::printf("| %s | %d | %d | %zu | %d | %d | %.2f / %.2f / %.2f | %.2f / %.2f / %.2f |\n", who,
              baud, delayMs, f.silenceMs.size(), f.failed, f.splitByBus,
              Percentile(f.silenceMs, 0.5), Percentile(f.silenceMs, 0.95),
              Percentile(f.silenceMs, 1), Percentile(f.callMs, 0.5), Percentile(f.callMs, 0.95),
              Percentile(f.callMs, 1));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int polls = argc > 1 ? std::atoi(argv[1]) : 300;
  const int baud = argc > 2 ? std::atoi(argv[2]) : 115200;
  const int delayMs = argc > 3 ? std::atoi(argv[3]) : 0;
  const double gapMs =
      std::chrono::duration<double, std::milli>(RtuTimingFor(baud).betweenFrames).count();
  std::printf("frame end after %.2f ms of silence; target: reply within %.2f ms\n\n", gapMs,
              gapMs + 2 + delayMs);
  std::printf(
      "| slave | baud | DelayMs | replies heard | failed | silence before the reply ms (p50 / p95 "
      "/ "
      "max) | master's call less line time ms (p50 / p95 / max) "
      "|\n|---|---|---|---|---|---|---|\n");
  Print("libmodbus slave", baud, 0, Run(polls, baud, 0, true));
  Print("window", baud, delayMs, Run(polls, baud, delayMs, false));
  return 0;
}
