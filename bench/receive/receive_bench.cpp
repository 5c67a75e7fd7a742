// The terminal's receive path as the program runs it: rs485bus nodes, the
// links read on arrival and both views of each window, offscreen. A thread
// writes onto the bus from a third node; another posts an event every 5 ms to
// the user-interface thread and times its handling. Beside it, a plain `cat`
// of the node, the machine's ceiling. Then capture to file: a window that
// captures against `cat node > file`, and the capture writer alone at 12 MB/s.
//   receive_bench [MiB for the memory run, default 100] [only this baud; 0: unpaced]
//   receive_bench capture [MiB, default 64] [folder, default a temporary one]
//   receive_bench busy [MiB, default 20] [calm] [capture]: 12 Mbaud into both
//     windows, framed, through a bus that lets a reader fall 64 KiB behind,
//     while the windows are kept busy (Select All and Copy, resizing,
//     switching the encoding); calm: the same without keeping them busy;
//     capture: both windows capture (.bin, .log and .pcapng) meanwhile
//   receive_bench history [minutes, default 10] [HistoryMB, default 64]
//   receive_bench decode [seconds, default 30] [gap us, default 1850]: both
//     windows decoding Modbus RTU at 12 Mbaud, frames shown, while node 5
//     polls two devices with short frames `gap` apart; then the same with
//     decoding off
//   receive_bench timeline [seconds, default 30] [gap us, default 1850]: as
//     decode with decoding on, first with the Timeline window open, then closed
//   receive_bench decode-memory [MiB, default 16]: the memory decoding adds
//     per received byte, from the same polls fed to a window's bytes, frame
//     index and monitor in-process (no bus)

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/programtimeline.h"
#include "busprocess.h"
#include "capture/capturewriter.h"
#include "modbus/crc.h"
#include "modbus/rtufeed.h"
#include "modbus/rtumonitor.h"
#include "platform/forms/inifile.h"
#include "platform/forms/program.h"
#include "support/percentile.h"
#include "support/procfields.h"
#include "terminal/capturecontrol.h"
#include "terminal/decodecontrol.h"
#include "terminal/terminals.h"
#include "timeline/timelinewindow.h"
#include "views/bytetext.h"
#include "views/viewmenu.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMiB = 1024.0 * 1024.0;
// Unpaced, the writer keeps at most this lead over the slowest reader: less
// than the bus's queue and the pty's buffer of a node hold together.
constexpr size_t kMaxAhead = 256 * 1024;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// This process, every thread.
double OwnCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double ProcessCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 1; i <= 15 && stat >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

size_t FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? size_t(info.st_size) : 0;
}

std::string Traffic(size_t size) {
  std::mt19937 random(7);
  std::string data(size, '\0');
  for (char& c : data)
    c = "0123456789ABCDEF\r\n Kissa\0"[random() % 26];
  return data;
}

// Posts an event every 5 ms to an object of the user-interface thread, which
// notes how long it waited.
class LatencyProbe : public QObject {
 public:
  struct Stamp : QEvent {
    explicit Stamp(Clock::time_point t) : QEvent(QEvent::User), posted(t) {}
    Clock::time_point posted;
  };
  void Start() {
    thread_ = std::thread([this] {
      while (!stop_) {
        QCoreApplication::postEvent(this, new Stamp(Clock::now()));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    QCoreApplication::removePostedEvents(this);
  }
  ~LatencyProbe() override { Stop(); }
  std::vector<double> delaysMs;

 protected:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    delaysMs.push_back(Seconds(Clock::now() - static_cast<Stamp*>(e)->posted) * 1000);
    return true;
  }

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

// A folder with the bus on nodes 3, 4 and 5 and this program's INI mapping
// ports 3 and 4 to nodes 3 and 4; the current folder while it lives.
struct BusFolder {
  QTemporaryDir dir;
  QString previous = QDir::currentPath();
  BusProcess bus;
  bool ok = false;

  explicit BusFolder(uint32_t baud, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args{"--dir", dir.path().toStdString(), "--nodes", "3,4,5"};
    if (baud) args.insert(args.end(), {"--baud", std::to_string(baud)});
    args.insert(args.end(), options.begin(), options.end());
    ok = bus.Start(RS485BUS_PATH, args);
    QDir::setCurrent(dir.path());
    TIniFile ini = Ini();
    ini.WriteString("Ports", "3", bus.Link(3));
    ini.WriteString("Ports", "4", bus.Link(4));
    ini.WriteString("Com485_1-Params", "Port", "4");
  }
  // This program's INI file in the folder.
  static TIniFile Ini() {
    const std::string base =
        std::string(ProgramFileName()).substr(std::string(ProgramFileName()).find_last_of('/') + 1);
    return TIniFile(base + ".ini");
  }
  // Opens the links of ports 3 and 4 at `baud`, which frames what they read.
  void SetLinkBaud(uint32_t baud) {
    TIniFile ini = Ini();
    for (const char* section : {"Com485-Params", "Com485_1-Params"})
      ini.WriteString(section, "Baud", std::to_string(baud));
  }
  ~BusFolder() {
    bus.Stop();
    QDir::setCurrent(previous);
  }
  // Stops the bus; its overrun count of node (after the stop).
  unsigned long long Overrun(int node) {
    bus.Stop();
    const std::string start = "node " + std::to_string(node) + " written";
    unsigned long long written = 0, delivered = 0, overrun = 0;
    for (const std::string& line : bus.lines())
      if (line.rfind(start, 0) == 0)
        std::sscanf(line.c_str(), "node %*d written %llu delivered %llu overrun %llu", &written,
                    &delivered, &overrun);
    return overrun;
  }
};

// Writes data onto the bus from node 5; unpaced, it stays at most kMaxAhead
// ahead of `slowest`.
class Writer {
 public:
  Writer(const std::string& link, const std::string& data, bool paced,
         const std::atomic<size_t>& slowest)
      : fd_(open(link.c_str(), O_RDWR | O_NOCTTY)) {
    thread_ = std::thread([this, &data, paced, &slowest] {
      for (size_t at = 0; at < data.size();) {
        if (!paced && at > slowest + kMaxAhead) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          continue;
        }
        const ssize_t n = write(fd_, data.data() + at, std::min<size_t>(4096, data.size() - at));
        if (n <= 0) break;
        at += size_t(n);
      }
      cpu_ = ThreadCpuSeconds();
      done_ = true;
    });
  }
  ~Writer() {
    thread_.join();
    close(fd_);
  }
  bool Done() const { return done_; }
  // The CPU time the writing took, once Done.
  double Cpu() const { return cpu_; }

 private:
  int fd_;
  std::atomic<double> cpu_{0};
  std::thread thread_;
  std::atomic<bool> done_{false};
};

struct Result {
  double seconds = 0, cpu = 0;
  size_t received = 0, lost = 0;  // per window, the worst one
  std::vector<double> latency;
  std::uint64_t captureLost = 0;
  std::uint64_t captureLostLines = 0;
  bool captureSame = true;
  bool pcapngSame = true;                   // the .pcapng packets' bytes are the bytes sent
  std::vector<unsigned long long> overrun;  // busy: the bus's count for nodes 3 and 4
};

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The bytes of a pcapng file's packets, each after its exported-PDU tags, back to back.
std::string PcapngPayload(const std::string& file) {
  const auto u32 = [&file](size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, file.data() + at, 4);
    return v;
  };
  std::string payload;
  for (size_t at = 0; at + 12 <= file.size();) {
    const std::uint32_t type = u32(at), length = u32(at + 4);
    if (length < 12 || at + length > file.size()) return payload + "<cut short>";
    if (type == 6) {
      const std::string_view data(file.data() + at + 28, u32(at + 20));
      size_t tag = 0;
      while (tag + 4 <= data.size()) {
        const unsigned kind = unsigned(std::uint8_t(data[tag])) << 8 | std::uint8_t(data[tag + 1]);
        const unsigned size =
            unsigned(std::uint8_t(data[tag + 2])) << 8 | std::uint8_t(data[tag + 3]);
        tag += 4 + (size + 3) / 4 * 4;
        if (kind == 0) break;
      }
      if (tag < data.size()) payload += data.substr(tag);
    }
    at += length;
  }
  return payload;
}

void Print(const char* feed, uint32_t baud, size_t bytes, const Result& r) {
  const double mib = double(r.received) / kMiB;
  std::printf("| %s | %s | %.1f | %.2f | %zu | %.3f | %.1f %% |", feed,
              baud ? std::to_string(baud).c_str() : "unpaced", double(bytes) / 1e6,
              double(r.received) / r.seconds / 1e6, r.lost, mib > 0 ? r.cpu / mib : 0,
              100 * r.cpu / r.seconds);
  if (r.latency.empty())
    std::printf(" - |\n");
  else
    std::printf(" %.1f / %.1f / %.1f |\n", Percentile(r.latency, 0.5), Percentile(r.latency, 0.95),
                *std::max_element(r.latency.begin(), r.latency.end()));
  std::fflush(stdout);
}

// `cat` of node 3 into a pipe that this program counts; with a file, `cat`
// writes into the file instead and the file's size counts what came.
Result RunCat(uint32_t baud, const std::string& data, const std::string& file = {}) {
  BusFolder folder(baud);
  int pipeFds[2];
  if (!folder.ok || pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (file.empty())
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string link = folder.bus.Link(3);
  char* argv[] = {const_cast<char*>("cat"), const_cast<char*>(link.c_str()), nullptr};
  pid_t pid = -1;
  posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);

  std::atomic<size_t> received{0};
  const auto start = Clock::now();
  auto last = start;
  {
    Writer writer(folder.bus.Link(5), data, baud != 0, received);
    std::vector<char> buffer(1 << 17);
    auto idleSince = Clock::now();
    while (received < data.size()) {
      if (!file.empty()) {
        const size_t size = FileSize(file);
        if (size != received) last = idleSince = Clock::now();
        received = size;
        if (writer.Done() && Clock::now() - idleSince > std::chrono::seconds(2)) break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        continue;
      }
      pollfd entry{pipeFds[0], POLLIN, 0};
      if (poll(&entry, 1, 100) > 0) {
        const ssize_t n = read(pipeFds[0], buffer.data(), buffer.size());
        if (n <= 0) break;
        received += size_t(n);
        last = idleSince = Clock::now();
      } else if (writer.Done() && Clock::now() - idleSince > std::chrono::seconds(2)) {
        break;
      }
    }
  }
  Result r;
  r.cpu = ProcessCpuSeconds(pid);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(pipeFds[0]);
  r.received = received;
  r.lost = data.size() - received;
  r.seconds = Seconds(last - start);
  return r;
}

struct MemoryMarks {
  std::vector<size_t> at;   // received sizes at which to note
  std::vector<long> kib;    // resident KiB above the start, noted there
  std::vector<double> cpu;  // user-interface thread CPU seconds, noted there
};

// The bytes into one window, or into both.
// framed: both views show frames with their timestamps.
// busy: keeps the windows busy meanwhile, through a bus whose readers may fall
// 64 KiB behind; overrun is then the bus's count for each window's node.
Result RunWindows(int windows, uint32_t baud, const std::string& data, MemoryMarks* marks = nullptr,
                  const std::string& captureFolder = {}, bool captureLog = false,
                  bool framed = false, bool busy = false, bool calm = false) {
  BusFolder folder(
      baud, busy ? std::vector<std::string>{"--rx-buffer", "65536"} : std::vector<std::string>{});
  if (!folder.ok) return {};
  std::unique_ptr<TForm1> one;
  std::unique_ptr<Terminals> both;
  std::vector<TForm1*> forms;
  if (windows == 1) {
    one = std::make_unique<TForm1>(nullptr);
    forms = {one.get()};
  } else {
    both = std::make_unique<Terminals>();
    forms = {&both->Main(), &both->Second()};
  }
  for (TForm1* f : forms) {
    f->show();
    if (framed) {
      ViewSettings settings = f->ViewOptions->Settings();
      settings.frames = settings.timestamps = true;
      f->ViewOptions->Change(settings);
    }
    if (!captureFolder.empty()) {
      f->Capture->LogAction()->setChecked(captureLog);
      f->Capture->PcapngAction()->setChecked(true);
      f->Capture->Start(captureFolder);
    }
  }
  QApplication::processEvents();
  const long startKiB = ResidentKiB();

  std::atomic<size_t> slowest{0};
  LatencyProbe probe;
  QEventLoop loop;
  const auto start = Clock::now();
  auto last = start;
  auto idleSince = start;
  const double cpuStart = OwnCpuSeconds();
  size_t mark = 0;
  QTimer watch;
  QTimer chores;  // busy: what a person does meanwhile
  int chore = 0;
  QObject::connect(&chores, &QTimer::timeout, [&] {
    TForm1& f = *forms[size_t(chore) % forms.size()];
    switch (chore++ % 4) {
      case 0:
        f.LabelHex->SelectAll();
        f.LabelHex->Copy();
        break;
      case 1:
        f.Read->SelectAllAction()->trigger();
        f.Read->CopyAction()->trigger();
        break;
      case 2:
        f.resize(f.width() + (chore % 8 < 4 ? 40 : -40), f.height() + 20);
        break;
      default:
        (f.ViewOptions->Settings().encoding == TextEncoding::Latin1 ? f.ViewOptions->Utf8Action
                                                                    : f.ViewOptions->Latin1Action)
            ->trigger();
    }
  });
  if (busy && !calm) chores.start(150);
  Writer writer(folder.bus.Link(5), data, baud != 0, slowest);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    size_t least = SIZE_MAX;
    for (TForm1* f : forms)
      least = std::min(least, f->Received().Size());
    if (least != slowest) last = idleSince = Clock::now();
    slowest = least;
    while (marks && mark < marks->at.size() && least >= marks->at[mark]) {
      marks->kib.push_back(ResidentKiB() - startKiB);
      marks->cpu.push_back(ThreadCpuSeconds() - cpuStart);
      ++mark;
    }
    if (least >= data.size() ||
        (writer.Done() && Clock::now() - idleSince > std::chrono::seconds(2)))
      loop.quit();
  });
  watch.start(baud ? 20 : 5);  // unpaced, the writer steers by it
  probe.Start();
  loop.exec();
  probe.Stop();

  Result r;
  // The program's threads: all but the writer's (and the probe's, which is small).
  r.cpu = OwnCpuSeconds() - cpuStart - writer.Cpu();
  r.seconds = Seconds(last - start);
  r.received = slowest;
  r.lost = data.size() - slowest;
  r.latency = probe.delaysMs;
  for (TForm1* f : forms) {
    if (!f->Capture->Running()) continue;
    f->Capture->Stop();
    const CaptureWriter& w = f->Capture->Writer();
    r.captureLost += w.Lost();
    r.captureLostLines += w.LostLines();
    r.captureSame =
        r.captureSame && FileSize(w.BinPath()) == data.size() && ReadFile(w.BinPath()) == data;
    r.pcapngSame = r.pcapngSame && PcapngPayload(ReadFile(w.PcapngPath())) == data;
  }
  if (busy) {
    chores.stop();
    r.overrun = {folder.Overrun(3), folder.Overrun(4)};
  }
  return r;
}

// The capture writer alone: pieces of 255 bytes paced at rate bytes a second
// for seconds, from this thread; what it lost and how far behind it fell.
// With framePerPiece the log has every piece on a line of its own (its
// worst case), else 16 pieces a line, as a long frame goes on lines of 4096 bytes.
void RunWriterAlone(const std::string& folder, double rate, double seconds, bool log,
                    bool framePerPiece = false) {
  CaptureWriter writer;
  std::string error;
  if (!writer.Start(folder, log ? "writer-log" : "writer", log, error)) {
    std::printf("writer: %s\n", error.c_str());
    return;
  }
  const std::string piece = Traffic(255);
  const auto start = Clock::now();
  size_t sent = 0;
  CaptureLine line;
  while (Seconds(Clock::now() - start) < seconds) {
    const size_t due = size_t(rate * Seconds(Clock::now() - start));
    for (; sent < due; sent += piece.size()) {
      writer.Write(piece);
      if (!log) continue;
      if (line.bytes.empty()) {
        const Arrival now = Arrival::Now();
        line.frame.monotonic = now.monotonic;
        line.frame.wall = now.wall;
      }
      line.bytes += piece;
      if (framePerPiece || line.bytes.size() >= 16 * piece.size()) {
        writer.WriteLine(std::move(line));
        line = {};
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  writer.Stop();
  const double total = Seconds(Clock::now() - start);
  std::printf("| writer alone%s | %.1f | %.1f | %.2f | %llu | %s |\n",
              !log            ? ""
              : framePerPiece ? ", .bin + .log, a frame per piece"
                              : ", .bin + .log",
              double(sent) / 1e6, rate / 1e6, double(sent) / total / 1e6,
              (unsigned long long)writer.Lost(),
              FileSize(writer.BinPath()) + writer.Lost() == sent ? "yes" : "NO");
  std::fflush(stdout);
  std::remove(writer.BinPath().c_str());
  if (log) std::remove(writer.LogPath().c_str());
}

// Both windows at 12 Mbaud for `minutes`, each with HistoryMB=historyMB and
// a capture (.bin): the resident memory every 30 s, what the views hold and
// dropped, and whether each capture holds every byte the bus delivered.
int HistoryMain(double minutes, int historyMB) {
  BusFolder folder(12000000);
  if (!folder.ok) return 1;
  {
    TIniFile ini = BusFolder::Ini();
    for (const char* section : {"Form1-View", "Form1_1-View"})
      ini.WriteString(section, "HistoryMB", std::to_string(historyMB));
  }
  QTemporaryDir captures;
  Terminals both;
  std::vector<TForm1*> forms{&both.Main(), &both.Second()};
  for (TForm1* f : forms) {
    f->show();
    f->Capture->Start(captures.path().toStdString());
  }
  // Node 5 writes a 16 MiB block again and again; the bus paces it.
  const std::string block = Traffic(16 << 20);
  std::atomic<bool> stop{false};
  std::atomic<size_t> sent{0};
  std::thread writer([&] {
    const int fd = open(folder.bus.Link(5).c_str(), O_RDWR | O_NOCTTY);
    for (size_t at = 0; !stop && fd >= 0;) {
      const ssize_t n = write(fd, block.data() + at % block.size(),
                              std::min<size_t>(4096, block.size() - at % block.size()));
      if (n <= 0) break;
      at += size_t(n);
      sent = at;
    }
    if (fd >= 0) close(fd);
  });
  LatencyProbe probe;
  probe.Start();
  std::printf(
      "| minute | resident MiB | sent MB | views hold MiB (each) | dropped MB (each) |\n"
      "|---|---|---|---|---|\n");
  const auto start = Clock::now();
  QEventLoop loop;
  QTimer report;
  QObject::connect(&report, &QTimer::timeout, [&] {
    const double elapsed = Seconds(Clock::now() - start);
    std::printf("| %.1f | %.1f | %.1f |", elapsed / 60, double(ResidentKiB()) / 1024,
                double(sent) / 1e6);
    for (TForm1* f : forms)
      std::printf(" %.1f", double(f->Received().Size() - f->Received().Begin()) / kMiB);
    std::printf(" |");
    for (TForm1* f : forms)
      std::printf(" %.1f", double(f->Received().Begin()) / 1e6);
    std::printf(" |\n");
    std::fflush(stdout);
    if (elapsed >= minutes * 60) loop.quit();
  });
  report.start(30000);
  loop.exec();
  stop = true;
  writer.join();
  // What is still on its way, then the captures.
  for (const auto until = Clock::now() + std::chrono::seconds(3); Clock::now() < until;)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  probe.Stop();
  for (TForm1* f : forms) {
    f->Capture->Stop();
    const CaptureWriter& w = f->Capture->Writer();
    const size_t size = FileSize(w.BinPath());
    std::string head(block.size(), '\0');
    std::ifstream file(w.BinPath(), std::ios::binary);
    file.read(head.data(), std::streamsize(head.size()));
    head.resize(size_t(file.gcount()));
    std::printf(
        "%s: received %.1f MB, capture %.1f MB (%s the bytes received), capture lost %llu, "
        "begins as sent: %s\n",
        f->Name().c_str(), double(f->Received().Size()) / 1e6, double(size) / 1e6,
        size == f->Received().Size() ? "all" : "NOT all", (unsigned long long)w.Lost(),
        head == block.substr(0, head.size()) ? "yes" : "NO");
  }
  std::printf("sent %.1f MB; event latency ms median %.1f / p95 %.1f / max %.1f\n",
              double(sent) / 1e6, Percentile(probe.delaysMs, 0.5), Percentile(probe.delaysMs, 0.95),
              *std::max_element(probe.delaysMs.begin(), probe.delaysMs.end()));
  return 0;
}

int CaptureMain(size_t mib, std::string folder) {
  QTemporaryDir temporary;
  if (folder.empty()) folder = temporary.path().toStdString();
  std::printf("capture into %s\n\n", folder.c_str());
  std::printf(
      "| feed | MB sent | MB/s | bytes lost on the bus | capture lost | .bin identical |\n"
      "|---|---|---|---|---|---|\n");
  const std::string data = Traffic(mib << 20);
  const std::string catFile = folder + "/cat.bin";
  const Result cat = RunCat(0, data, catFile);
  std::printf("| cat node > file | %.1f | %.2f | %zu | - | %s |\n", double(data.size()) / 1e6,
              double(cat.received) / cat.seconds / 1e6, cat.lost,
              ReadFile(catFile) == data ? "yes" : "NO");
  std::remove(catFile.c_str());
  for (const bool log : {false, true}) {
    const Result r = RunWindows(1, 0, data, nullptr, folder, log);
    std::printf("| one window, capture .bin%s | %.1f | %.2f | %zu | %llu | %s |\n",
                log ? " + .log" : "", double(data.size()) / 1e6,
                double(r.received) / r.seconds / 1e6, r.lost, (unsigned long long)r.captureLost,
                r.captureSame ? "yes" : "NO");
    std::fflush(stdout);
    for (const QString& name : QDir(QString::fromStdString(folder)).entryList({"port*"}))
      QFile::remove(QString::fromStdString(folder) + "/" + name);
  }
  std::printf(
      "\n| writer | MB written | rate asked MB/s | rate kept MB/s | bytes lost | every byte "
      "accounted |\n|---|---|---|---|---|---|\n");
  for (const bool log : {false, true})
    RunWriterAlone(folder, 12e6, 10, log);
  RunWriterAlone(folder, 12e6, 10, true, true);
  return 0;
}

// calm: the same without the chores, to tell the machine's share of any loss.
// capture: both windows capture meanwhile (.bin, .log and .pcapng).
int BusyMain(size_t mib, bool calm, bool capture) {
  std::printf(
      "| feed | baud | MB sent | MB/s | bytes lost | CPU s/MiB | CPU | "
      "event latency ms (median / p95 / max) | overrun node 3 / 4 |\n"
      "|---|---|---|---|---|---|---|---|---|\n");
  const std::string data = Traffic(mib << 20);
  QTemporaryDir captures;
  const std::string folder = capture ? captures.path().toStdString() : std::string();
  const Result r = RunWindows(2, 12000000, data, nullptr, folder, true, true, true, calm);
  std::string feed = calm ? "both windows, framed" : "both windows, framed, kept busy";
  if (capture) feed += ", capturing .bin .log .pcapng";
  Print((feed + ", --rx-buffer 65536").c_str(), 12000000, data.size(), r);
  std::printf("overrun: node 3 %llu, node 4 %llu\n", r.overrun.size() > 0 ? r.overrun[0] : 0ull,
              r.overrun.size() > 1 ? r.overrun[1] : 0ull);
  if (capture)
    std::printf("capture: bytes lost %llu, lines lost %llu, .bin %s, .pcapng packets %s\n",
                (unsigned long long)r.captureLost, (unsigned long long)r.captureLostLines,
                r.captureSame ? "identical to the bytes sent" : "DIFFERENT",
                r.pcapngSame ? "hold the bytes sent, in order" : "DIFFERENT");
  return 0;
}

// Poll k: a read of one holding register of device 1 or 2 (alternating), and
// its reply: 8 and 7 bytes.
std::string PollRequest(size_t k) {
  const char data[] = {char(1 + k % 2), 3, char(k >> 8), char(k), 0, 1};
  return WithModbusCrc(std::string_view(data, sizeof data));
}
std::string PollReply(size_t k) {
  const char data[] = {char(1 + k % 2), 3, 2, char(k >> 8), char(k)};
  return WithModbusCrc(std::string_view(data, sizeof data));
}

// Writes polls onto the bus from a node for `seconds`: each frame `gap`
// after the node heard the one before end (its echo), so that a stalled bus
// delays frames instead of handing them over together. It sleeps to the
// microsecond; the gaps are as long as its wake-ups allow.
class PollWriter {
 public:
  PollWriter(const std::string& link, double seconds, std::chrono::microseconds gap)
      : fd_(open(link.c_str(), O_RDWR | O_NOCTTY)) {
    thread_ = std::thread([this, seconds, gap] {
      prctl(PR_SET_TIMERSLACK, 1UL);
      const auto end = Clock::now() + std::chrono::duration<double>(seconds);
      for (size_t k = 0; fd_ >= 0 && Clock::now() < end; ++k) {
        for (const std::string& frame : {PollRequest(k), PollReply(k)}) {
          if (write(fd_, frame.data(), frame.size()) != ssize_t(frame.size()) ||
              !Echo(frame.size()))
            return Finish();
          bytes_ += frame.size();
          ++frames_;
          std::this_thread::sleep_until(heard_ + gap);
        }
      }
      Finish();
    });
  }
  ~PollWriter() {
    thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool Done() const { return done_; }
  double Cpu() const { return cpu_; }
  size_t Bytes() const { return bytes_; }
  size_t Frames() const { return frames_; }
  // From the echo of one frame to the echo of the next, as the writer heard them.
  const std::vector<double>& EchoGapsMs() const { return echoGapsMs_; }

 private:
  // Reads `size` bytes of echo (within a second) and notes when they came.
  bool Echo(size_t size) {
    char buffer[256];
    for (size_t got = 0; got < size;) {
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, 1000) <= 0) return false;
      const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, size - got));
      if (n <= 0) return false;
      got += size_t(n);
    }
    const auto now = Clock::now();
    if (frames_ > 0) echoGapsMs_.push_back(Seconds(now - heard_) * 1000);
    heard_ = now;
    return true;
  }
  void Finish() {
    cpu_ = ThreadCpuSeconds();
    done_ = true;
  }
  int fd_;
  Clock::time_point heard_{};
  std::vector<double> echoGapsMs_;
  std::atomic<size_t> bytes_{0}, frames_{0};
  std::atomic<double> cpu_{0};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// What one window made of the polls.
struct DecodedWindow {
  size_t received = 0, frames = 0, decoded = 0, crcOk = 0;
  uint64_t requests = 0, replies = 0, noReplies = 0, timingFlags = 0;
  std::chrono::microseconds minResponse{0}, maxResponse{0};
  size_t noteBytes = 0, indexBytes = 0;
  std::vector<double> gapsMs;  // before each frame, as the window measured them
};

DecodedWindow DecodedBy(TForm1& f) {
  DecodedWindow w;
  w.received = f.Received().Size();
  w.frames = f.Received().Frames().Count();
  w.indexBytes = f.Received().Frames().MemoryBytes();
  FrameIndex::Reader reader(f.Received().Frames(), 0);
  for (Frame frame; reader.Next(frame);)
    if (frame.gap) w.gapsMs.push_back(double(frame.gap->count()) / 1000);
  const RtuMonitor& monitor = f.Decode->Monitor();
  w.decoded = monitor.Frames();
  w.noteBytes = monitor.MemoryBytes();
  for (size_t i = monitor.First(); i < monitor.Frames(); ++i)
    if (!(monitor.NoteOf(i).flags & (kRtuCrcBad | kRtuBadSize))) ++w.crcOk;
  bool first = true;
  for (const auto& [address, c] : monitor.Devices()) {
    w.requests += c.requests;
    w.replies += c.replies;
    w.noReplies += c.noReplies;
    w.timingFlags += c.timingFlags;
    if (!c.timedReplies) continue;
    w.minResponse = first ? c.minResponse : std::min(w.minResponse, c.minResponse);
    w.maxResponse = std::max(w.maxResponse, c.maxResponse);
    first = false;
  }
  return w;
}

// Both windows, frames and timestamps shown, decoding on or off, at 12 Mbaud
// while node 5 polls for `seconds` with frames `gap` apart.
void RunDecode(bool decode, double seconds, std::chrono::microseconds gap, bool timeline = false,
               const std::vector<std::string>& busOptions = {}) {
  constexpr int kBaud = 12'000'000;
  BusFolder folder(kBaud, busOptions);
  if (!folder.ok) return;
  folder.SetLinkBaud(kBaud);
  Terminals both;
  std::vector<TForm1*> forms{&both.Main(), &both.Second()};
  for (TForm1* f : forms) {
    f->show();
    ViewSettings settings = f->ViewOptions->Settings();
    settings.frames = settings.timestamps = true;
    f->ViewOptions->Change(settings);
    f->Decode->Change({decode ? DecodeProtocol::ModbusRtu : DecodeProtocol::None, 1000});
  }
  std::unique_ptr<ProgramTimeline> shownTimeline;
  if (timeline) {
    shownTimeline =
        std::make_unique<ProgramTimeline>(both, folder.dir.path().toStdString() + "/timeline.ini");
    shownTimeline->Window().Open();
  }
  QApplication::processEvents();
  const long startKiB = ResidentKiB();
  LatencyProbe probe;
  QEventLoop loop;
  const auto start = Clock::now();
  const double cpuStart = OwnCpuSeconds();
  auto idleSince = start;
  size_t least = 0;
  PollWriter writer(folder.bus.Link(5), seconds, gap);
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    size_t now = SIZE_MAX;
    for (TForm1* f : forms)
      now = std::min(now, f->Received().Size());
    if (now != least) idleSince = Clock::now();
    least = now;
    // Done once all came and the last frame had time to end; or nothing came for 2 s.
    if (writer.Done() &&
        ((least >= writer.Bytes() && Clock::now() - idleSince > std::chrono::milliseconds(100)) ||
         Clock::now() - idleSince > std::chrono::seconds(2)))
      loop.quit();
  });
  watch.start(20);
  probe.Start();
  loop.exec();
  probe.Stop();
  const double cpu = OwnCpuSeconds() - cpuStart - writer.Cpu();
  const double elapsed = Seconds(Clock::now() - start);
  const long residentKiB = ResidentKiB() - startKiB;
  std::vector<DecodedWindow> windows;
  for (TForm1* f : forms)
    windows.push_back(DecodedBy(*f));
  const unsigned long long overrun[] = {folder.Overrun(3), folder.Overrun(4)};

  const size_t sent = writer.Frames();
  std::printf(
      "decoding %s%s, gap %lld us: %zu frames (%zu bytes) sent in %.1f s, %.0f frames/s; echo to "
      "echo ms (min / median / max) %.3f / %.3f / %.3f\n",
      decode ? "on" : "off", timeline ? ", timeline open" : "", (long long)gap.count(), sent,
      writer.Bytes(), seconds, double(sent) / seconds, Percentile(writer.EchoGapsMs(), 0),
      Percentile(writer.EchoGapsMs(), 0.5), Percentile(writer.EchoGapsMs(), 1));
  std::printf(
      "| window | bytes lost | overrun | frames | decoded | CRC ok | requests | replies | no "
      "reply | timing flags | response ms (min / max) | gap ms (min / median / max) | notes + "
      "index B per byte |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (size_t i = 0; i < windows.size(); ++i) {
    const DecodedWindow& w = windows[i];
    std::printf(
        "| %s | %zu | %llu | %zu | %zu | %zu | %llu | %llu | %llu | %llu | %.3f / %.3f | %.3f / "
        "%.3f / %.3f | "
        "%.2f + %.2f |\n",
        forms[i]->Name().c_str(), writer.Bytes() - std::min(writer.Bytes(), w.received), overrun[i],
        w.frames, w.decoded, w.crcOk, (unsigned long long)w.requests, (unsigned long long)w.replies,
        (unsigned long long)w.noReplies, (unsigned long long)w.timingFlags,
        double(w.minResponse.count()) / 1000, double(w.maxResponse.count()) / 1000,
        Percentile(w.gapsMs, 0), Percentile(w.gapsMs, 0.5), Percentile(w.gapsMs, 1),
        double(w.noteBytes) / double(w.received), double(w.indexBytes) / double(w.received));
  }
  std::printf(
      "CPU %.1f %% of a core (all threads but the writer's); event latency ms median %.1f / p95 "
      "%.1f / max %.1f; resident %+.1f MiB\n\n",
      100 * cpu / elapsed, Percentile(probe.delaysMs, 0.5), Percentile(probe.delaysMs, 0.95),
      probe.delaysMs.empty() ? 0.0
                             : *std::max_element(probe.delaysMs.begin(), probe.delaysMs.end()),
      double(residentKiB) / 1024);
  std::fflush(stdout);
}

// Decoding on, with the Timeline window open following both windows, then closed.
int TimelineMain(double seconds, std::chrono::microseconds gap) {
  // A reader may fall 64 KiB behind, as a serial driver's buffer allows.
  const std::vector<std::string> bus{"--rx-buffer", "65536"};
  RunDecode(true, seconds, gap, true, bus);
  RunDecode(true, seconds, gap, false, bus);
  return 0;
}

int DecodeMain(double seconds, std::chrono::microseconds gap) {
  RunDecode(true, seconds, gap);
  RunDecode(false, seconds, gap);
  return 0;
}

// A window's bytes and frames (and with `decode` its monitor) taking polls
// of `mib` MiB as the link delivers them at 12 Mbaud, frames 1850 us apart.
struct DecodeMemory {
  ReceivedBytes bytes;
  RtuMonitor monitor;
  RtuFeed feed{monitor};
  long residentKiB = 0;  // above what the process held before

  DecodeMemory(size_t mib, bool decode) {
    const long startKiB = ResidentKiB();
    bytes.SetFrameGap(FrameGapFor(12'000'000, 0));
    bytes.SetByteTime(ByteTimeFor(12'000'000));
    monitor.SetBaudRate(12'000'000);
    const auto mono = std::chrono::steady_clock::now();
    const auto wall = std::chrono::system_clock::now();
    int64_t us = 0;
    for (size_t k = 0; bytes.Size() < (mib << 20); ++k) {
      for (const std::string& frame : {PollRequest(k), PollReply(k)}) {
        const Arrival arrival{mono + std::chrono::microseconds(us),
                              wall + std::chrono::microseconds(us), false};
        bytes.Append(frame, arrival);
        if (decode) feed.TakeRead(bytes, frame.size(), arrival);
        us += 1850 + 1;
      }
    }
    residentKiB = ResidentKiB() - startKiB;
  }
};

int DecodeMemoryMain(size_t mib) {
  const auto start = Clock::now();
  const DecodeMemory off(mib, false);
  const double offSeconds = Seconds(Clock::now() - start);
  const DecodeMemory on(mib, true);
  const double onSeconds = Seconds(Clock::now() - start) - offSeconds;
  const double received = double(on.bytes.Size());
  std::printf(
      "%.1f MiB of polls (%zu frames)\n"
      "| decoding | resident per received byte | bytes + frame index (held) | notes (held) | time "
      "|\n|---|---|---|---|---|\n",
      received / kMiB, on.bytes.Frames().Count());
  for (const DecodeMemory* m : {&off, &on})
    std::printf("| %s | %.2f | %.2f | %.2f | %.1f s |\n", m == &on ? "on" : "off",
                double(m->residentKiB) * 1024 / received,
                (received + double(m->bytes.Frames().MemoryBytes())) / received,
                m == &on ? double(m->monitor.MemoryBytes()) / received : 0.0,
                m == &on ? onSeconds : offSeconds);
  std::printf("decoding adds %.2f bytes of memory per received byte (resident)\n",
              double(on.residentKiB - off.residentKiB) * 1024 / received);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "busy") {
    char** const end = argv + std::max(argc, 3);
    const auto said = [&](const char* word) {
      return std::find(argv + 3, end, std::string(word)) != end;
    };
    return BusyMain(argc > 2 ? std::stoul(argv[2]) : 20, said("calm"), said("capture"));
  }
  if (argc > 1 && std::string(argv[1]) == "history")
    return HistoryMain(argc > 2 ? std::stod(argv[2]) : 10, argc > 3 ? std::stoi(argv[3]) : 64);
  if (argc > 1 && std::string(argv[1]) == "decode")
    return DecodeMain(argc > 2 ? std::stod(argv[2]) : 30,
                      std::chrono::microseconds(argc > 3 ? std::stol(argv[3]) : 1850));
  if (argc > 1 && std::string(argv[1]) == "timeline")
    return TimelineMain(argc > 2 ? std::stod(argv[2]) : 30,
                        std::chrono::microseconds(argc > 3 ? std::stol(argv[3]) : 1850));
  if (argc > 1 && std::string(argv[1]) == "decode-memory")
    return DecodeMemoryMain(argc > 2 ? std::stoul(argv[2]) : 16);
  if (argc > 1 && std::string(argv[1]) == "capture")
    return CaptureMain(argc > 2 ? std::stoul(argv[2]) : 64, argc > 3 ? argv[3] : "");
  const size_t memoryMiB = argc > 1 ? std::stoul(argv[1]) : 100;

  std::printf(
      "| feed | baud | MB sent | MB/s | bytes lost | CPU s/MiB | CPU | "
      "event latency ms (median / p95 / max) |\n|---|---|---|---|---|---|---|---|\n");
  const struct {
    uint32_t baud;
    size_t bytes;
  } rates[] = {{115200, 115200 / 10 * 5},
               {921600, 921600 / 10 * 5},
               {12000000, 12000000 / 10 * 8},
               {0, 32 << 20}};
  const long only = argc > 2 ? std::stol(argv[2]) : -1;
  for (const auto& rate : rates) {
    if (only >= 0 && rate.baud != uint32_t(only)) continue;
    const std::string data = Traffic(rate.bytes);
    Print("cat", rate.baud, rate.bytes, RunCat(rate.baud, data));
    Print("one window", rate.baud, rate.bytes, RunWindows(1, rate.baud, data));
    Print("both windows", rate.baud, rate.bytes, RunWindows(2, rate.baud, data));
    Print("both windows, frames and timestamps", rate.baud, rate.bytes,
          RunWindows(2, rate.baud, data, nullptr, {}, false, true));
  }

  if (only >= 0) return 0;
  // Memory and the cost of appending to full views, one window, unpaced.
  MemoryMarks marks;
  const size_t total = (memoryMiB + 10) << 20;
  for (size_t mb : {size_t(1), size_t(10), memoryMiB})
    if (marks.at.empty() || (mb << 20) > marks.at.back()) marks.at.push_back(mb << 20);
  if (total > marks.at.back()) marks.at.push_back(total);
  const Result r = RunWindows(1, 0, Traffic(total), &marks);
  std::printf("\nmemory run, one window unpaced: %.1f MiB received, %zu lost\n",
              double(r.received) / kMiB, r.lost);
  for (size_t i = 0; i + 1 < marks.kib.size(); ++i)
    std::printf("  after %zu MiB: %.2f bytes of memory per received byte\n", marks.at[i] >> 20,
                double(marks.kib[i]) * 1024 / double(marks.at[i]));
  if (marks.cpu.size() == marks.at.size() && marks.at.size() >= 3) {
    const size_t n = marks.at.size();
    const double early = marks.cpu[1] / double(marks.at[1] >> 20);  // the first 10 MiB
    const double late =
        (marks.cpu[n - 1] - marks.cpu[n - 2]) / double((marks.at[n - 1] - marks.at[n - 2]) >> 20);
    std::printf(
        "  CPU per MiB: %.4f s into empty views (first 10 MiB), %.4f s after %zu MiB "
        "(last 10 MiB): %.2fx\n",
        early, late, memoryMiB, late / early);
  }
  return 0;
}
