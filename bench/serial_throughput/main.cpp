// Throughput of rs485bus, unpaced, between two nodes, read and written with
// the serial port backend; and the CPU time the bus spends per MB.
//
//   serial_throughput [MB]   (default 64)
//
// Node 1 writes; node 1 reads its echo and node 2 reads everything. The
// writer stays at most one window ahead of the slower reader so that no
// byte is lost to an overrun.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "busprocess.h"
#include "platform/serial/serialport_posix.h"

namespace {

constexpr std::size_t kChunk = 4096;
constexpr std::size_t kWindow = 128 * 1024;
constexpr std::size_t kReadPiece = 64 * 1024;

// CPU seconds (user + system) process pid has used.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stoull(field);
    if (i == 15) system = std::stoull(field);
  }
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

bool OpenNode(PosixSerialPort& port, const std::string& link) {
  const SerialStatus status = port.Open(link);
  if (!status) std::fprintf(stderr, "%s\n", status.text.c_str());
  return status && port.SetLineSettings({115200}) && port.SetTimeouts({100, 20, 500, 20, 500});
}

// Reads total bytes from port into count; false when a read failed or timed out.
bool ReadAll(SerialPort& port, std::size_t total, std::atomic<std::size_t>& count) {
  std::string piece;
  while (count < total) {
    const SerialStatus status = port.Read(std::min(kReadPiece, total - count), piece);
    if (!status || piece.empty()) return false;
    count += piece.size();
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const std::size_t total = megabytes * 1024 * 1024;
  char dir[] = "/tmp/serial-throughput-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  BusProcess bus;
  if (!bus.Start(RS485BUS_PATH, {"--dir", dir, "--nodes", "1,2"})) {
    std::fprintf(stderr, "rs485bus did not start\n");
    return 1;
  }
  PosixSerialPort writer, listener;
  if (!OpenNode(writer, bus.Link(1)) || !OpenNode(listener, bus.Link(2))) return 1;

  std::atomic<std::size_t> sent{0}, echoed{0}, heard{0};
  const std::string chunk(kChunk, 'U');
  const double busCpuBefore = CpuSeconds(bus.pid());
  const auto start = std::chrono::steady_clock::now();
  std::thread write([&] {
    std::size_t written = 0;
    while (sent < total) {
      while (sent - std::min(echoed.load(), heard.load()) > kWindow)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      if (!writer.Write(chunk, written)) break;
      sent += written;
    }
  });
  std::atomic<bool> echoOk{true};
  std::thread echo([&] { echoOk = ReadAll(writer, total, echoed); });
  const bool heardOk = ReadAll(listener, total, heard);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double busCpu = CpuSeconds(bus.pid()) - busCpuBefore;
  write.join();
  echo.join();
  bus.Stop();
  rmdir(dir);

  const double mb = double(heard) / (1024 * 1024);
  std::printf("bytes through the bus: %zu of %zu (echo %zu)%s\n", heard.load(), total,
              echoed.load(), heardOk && echoOk ? "" : "  SHORT");
  std::printf("throughput: %.1f MB/s over %.2f s\n", mb / seconds, seconds);
  std::printf("bus CPU: %.2f s, %.1f ms per MB delivered to the listener\n", busCpu,
              1000 * busCpu / mb);
  for (const std::string& line : bus.lines())
    if (line.rfind("node ", 0) == 0 && line.find("written") != std::string::npos)
      std::printf("%s\n", line.c_str());
  return heardOk && echoOk ? 0 : 1;
}
