// A port behind ser2net against the same stream on a local pty: rs485bus
// paced at the baud rate with nodes 1, 2 and 5; ser2net's RFC 2217 accepter
// in front of node 1; node 2 read locally. Node 5 writes a counting byte
// pattern (every value, 0xFF included) for the given time while the link's
// receive path (the port, its receive thread and queue, and a taker as the
// window's, no views) reads it first from node 2, then through ser2net. It
// checks that every byte arrived in order and prints the CPU per MiB of this
// process (all threads but the writer's) and of ser2net.
//   network_bench [seconds, default 60] [baud, default 921600]
//   network_bench modbus [seconds, default 30] [baud, default 19200]: a
//     libmodbus master on node 5 polls a libmodbus slave on node 4; window 1
//     decodes the bus through ser2net (node 1), window 2 on node 3 locally;
//     prints the frames each decoded and paired

#include <time.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include "busprocess.h"
#include "com485/receivequeue.h"
#include "com485/receivethread.h"
#include "modbus/rtumonitor.h"
#include "platform/forms/inifile.h"
#include "platform/forms/program.h"
#include "platform/serial/serialport_posix.h"
#include "support/modbuspeer.h"
#include "support/serialservers.h"
#include "terminal/decodecontrol.h"
#include "terminal/terminals.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// User + system CPU of process pid in seconds, from /proc/<pid>/stat.
double ProcessCpu(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 15 && in >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / double(sysconf(_SC_CLK_TCK));
}

pid_t PidOf(const std::string& pidFile) {
  std::ifstream in(pidFile);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

struct Run {
  std::uint64_t sent = 0;
  std::uint64_t received = 0;
  std::uint64_t wrong = 0;  // bytes not where the pattern has them
  double cpu = 0;           // this process less the writer
  double serverCpu = 0;
  double seconds = 0;
};

// Streams for seconds from node 5 into port (opened on device at baud).
Run Stream(SerialPort& port, const std::string& device, int baud, double seconds,
           PosixSerialPort& writer, pid_t server) {
  Run run;
  if (SerialStatus s = port.Open(device); !s) {
    std::fprintf(stderr, "open %s: %s\n", device.c_str(), s.text.c_str());
    return run;
  }
  port.SetLineSettings({std::uint32_t(baud)});
  // What the bus kept for the node while nobody read it is no part of the run.
  for (auto quietSince = Clock::now();
       Clock::now() - quietSince < std::chrono::milliseconds(300);) {
    std::string stale;
    port.ReadWaiting(1 << 20, stale);
    if (!stale.empty()) quietSince = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ReceiveQueue queue;
  std::uint8_t expected = 0;
  const double serverStart = server ? ProcessCpu(server) : 0;
  const double cpuStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  double writerCpu = 0;
  std::atomic<bool> writing{true};
  std::atomic<std::uint64_t> sent{0};
  std::thread write([&] {
    const double start = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    std::string chunk(baud / 100, '\0');  // 10 ms of line
    std::uint8_t next = 0;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      for (char& c : chunk)
        c = char(next++);
      std::size_t written = 0;
      writer.Write(chunk, written);
      sent += written;
      std::string echo;
      writer.ReadWaiting(1 << 20, echo);  // node 5 hears itself
    }
    writing = false;
    writerCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
  });
  const auto began = Clock::now();
  ReceiveThread receiver(port, queue, baud, nullptr);
  const auto takeAll = [&] {
    for (const ReceivedPiece& piece : queue.Take())
      for (char c : piece.bytes) {
        run.wrong += std::uint8_t(c) != expected;
        expected = std::uint8_t(c) + 1;
        ++run.received;
      }
  };
  while (writing || run.received < sent) {
    std::this_thread::sleep_for(std::chrono::milliseconds(16));  // the window's repaint rate
    takeAll();
    if (!writing && Clock::now() - began > std::chrono::duration<double>(seconds + 5)) break;
  }
  write.join();
  run.sent = sent;
  receiver.Stop();
  takeAll();
  run.seconds = std::chrono::duration<double>(Clock::now() - began).count();
  run.cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart - writerCpu;
  run.serverCpu = server ? ProcessCpu(server) - serverStart : 0;
  port.Close();
  return run;
}

void Print(const char* name, const Run& r) {
  const double mib = double(r.received) / (1024.0 * 1024.0);
  std::printf("| %s | %.2f | %llu | %llu | %llu | %.3f | %.3f |\n", name, mib,
              (unsigned long long)r.sent, (unsigned long long)r.received,
              (unsigned long long)r.wrong, r.cpu / mib, r.serverCpu / mib);
}

}  // namespace

struct Paired {
  std::uint64_t frames = 0, crcOk = 0, requests = 0, replies = 0, noReplies = 0, timing = 0;
};

Paired PairedBy(TForm1& f) {
  Paired p;
  const RtuMonitor& monitor = f.Decode->Monitor();
  p.frames = monitor.Frames();
  for (std::size_t i = monitor.First(); i < monitor.Frames(); ++i)
    if (!(monitor.NoteOf(i).flags & (kRtuCrcBad | kRtuBadSize))) ++p.crcOk;
  for (const auto& [address, c] : monitor.Devices()) {
    p.requests += c.requests;
    p.replies += c.replies;
    p.noReplies += c.noReplies;
    p.timing += c.timingFlags;
  }
  return p;
}

int ModbusMain(int argc, char** argv) {
  const double seconds = argc > 2 ? std::stod(argv[2]) : 30;
  const int baud = argc > 3 ? std::stoi(argv[3]) : 19200;
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  BusProcess bus;
  if (!bus.Start(RS485BUS_PATH, {"--dir", folder, "--nodes", "1,3,4,5", "--baud",
                                 std::to_string(baud), "--no-echo", "4,5"}))
    return 1;
  Ser2net server(folder, bus.Link(1), bus.Link(3));
  if (!server.Start()) return 1;
  QDir::setCurrent(dir.path());
  const std::string program = ProgramFileName();
  TIniFile ini(program.substr(program.find_last_of('/') + 1) + ".ini");
  ini.WriteString("Ports", "3", server.Rfc2217Address());
  ini.WriteString("Ports", "4", bus.Link(3));
  ini.WriteString("Com485_1-Params", "Port", "4");
  for (const char* section : {"Com485-Params", "Com485_1-Params"})
    ini.WriteString(section, "Baud", std::to_string(baud));
  LibrarySlave slave(bus.Link(4), baud, 17, 5000);
  Terminals both;
  std::vector<TForm1*> forms{&both.Main(), &both.Second()};
  for (TForm1* f : forms) {
    f->show();
    f->Decode->Change({DecodeProtocol::ModbusRtu, 1000});
  }
  QApplication::processEvents();
  std::atomic<std::uint64_t> polls{0}, answered{0};
  std::atomic<bool> done{false};
  std::thread master([&] {
    modbus_t* context = ConnectRtu(bus.Link(5), baud, 17, 500);
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::uint16_t registers[8];
    while (context && Clock::now() < end) {
      ++polls;
      if (modbus_read_registers(context, 0, 8, registers) == 8) ++answered;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (context) {
      modbus_close(context);
      modbus_free(context);
    }
    done = true;
  });
  QEventLoop loop;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (done) QTimer::singleShot(500, &loop, &QEventLoop::quit);
  });
  watch.start(50);
  loop.exec();
  master.join();
  std::printf("%.0f s at %d baud: %llu polls, %llu answered\n\n", seconds, baud,
              (unsigned long long)polls, (unsigned long long)answered);
  std::printf(
      "| window | frames | CRC ok | requests | replies (paired) | no reply | timing flags | "
      "paired / answered |\n|---|---|---|---|---|---|---|---|\n");
  const char* names[] = {"rfc2217 via ser2net", "local pty"};
  for (int i = 0; i < 2; ++i) {
    const Paired p = PairedBy(*forms[std::size_t(i)]);
    std::printf("| %s | %llu | %llu | %llu | %llu | %llu | %llu | %.2f %% |\n", names[i],
                (unsigned long long)p.frames, (unsigned long long)p.crcOk,
                (unsigned long long)p.requests, (unsigned long long)p.replies,
                (unsigned long long)p.noReplies, (unsigned long long)p.timing,
                100.0 * double(p.replies) / double(std::max<std::uint64_t>(answered, 1)));
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "modbus") {
    QApplication application(argc, argv);
    return ModbusMain(argc, argv);
  }
  const double seconds = argc > 1 ? std::stod(argv[1]) : 60;
  const int baud = argc > 2 ? std::stoi(argv[2]) : 921600;
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  BusProcess bus;
  if (!bus.Start(RS485BUS_PATH,
                 {"--dir", folder, "--nodes", "1,2,5", "--baud", std::to_string(baud)})) {
    std::fprintf(stderr, "rs485bus did not start\n");
    return 1;
  }
  Ser2net server(folder, bus.Link(1), bus.Link(2));
  if (!server.Start()) {
    std::fprintf(stderr, "ser2net did not start\n");
    return 1;
  }
  PosixSerialPort writer;
  writer.Open(bus.Link(5));
  writer.SetLineSettings({std::uint32_t(baud)});
  writer.SetTimeouts({100, 20, 500, 20, 500});

  std::printf("%.0f s at %d baud\n\n", seconds, baud);
  std::printf(
      "| port | MiB | sent | received | out of order or lost | CPU s/MiB | ser2net CPU s/MiB |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  PosixSerialPort local;
  const Run localRun = Stream(local, bus.Link(2), baud, seconds, writer, 0);
  Print("local pty", localRun);
  auto network = CreateSerialPort();
  const Run networkRun = Stream(*network, server.Rfc2217Address(), baud, seconds, writer,
                                PidOf(folder + "/ser2net.pid"));
  Print("rfc2217 via ser2net", networkRun);
  const double ratio =
      (networkRun.cpu / double(networkRun.received)) / (localRun.cpu / double(localRun.received));
  std::printf("\nCPU per MiB, network / local: %.2f\n", ratio);
  server.Stop();
  bus.Stop();
  return networkRun.wrong == 0 && networkRun.received == networkRun.sent ? 0 : 2;
}
