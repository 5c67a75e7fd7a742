// How far apart the reads of one Modbus frame arrive through ser2net, and
// which frame gap keeps each frame whole. rs485bus paced at the baud rate
// with nodes 1 to 5: a libmodbus master on node 5 polls a libmodbus slave
// (address 17, replying after its think time) on node 4, reading 8 and 60
// holding registers in turn, a poll a pause after the last ended; ser2net's
// RFC 2217 accepter is in front of node 1 and node 2 is read locally. Both
// ports are read by the link's receive path (the port, its receive thread
// stamping each read, its queue) at once, and the reads are kept. Then each
// recording is framed as a window frames it (ReceivedBytes, the byte time of
// the rate) with the local 3.5-character gap, the automatic gap of a network
// port and a row of others, and every Modbus frame on the bus (found by its
// CRC) is counted whole (within one frame of the store), split, or joined to
// another.
//   network_gap_bench [seconds per rate, default 30] [rates, default
//   9600,19200,115200,921600] [slave think ms, default 20] [pause ms, default 20]

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "busprocess.h"
#include "com485/receivequeue.h"
#include "com485/receivethread.h"
#include "modbus/crc.h"
#include "platform/serial/serialport_posix.h"
#include "received/framegap.h"
#include "received/receivedbytes.h"
#include "support/modbuspeer.h"
#include "support/serialservers.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

using Reads = std::vector<ReceivedPiece>;

// Reads port until stop, every piece its receive thread queued, in order.
class Recorder {
 public:
  Recorder(SerialPort& port, int baud) : thread_(port, queue_, baud, nullptr) {}
  void TakeWaiting() {
    for (ReceivedPiece& piece : queue_.Take())
      reads_.push_back(std::move(piece));
  }
  Reads Stop() {
    thread_.Stop();
    TakeWaiting();
    return std::move(reads_);
  }

 private:
  ReceiveQueue queue_;
  ReceiveThread thread_;
  Reads reads_;
};

// A frame on the bus: [begin, end) of the bytes read.
struct BusFrame {
  size_t begin, end;
};

// The frames of the poll in the bytes, by their CRC: requests of 8 bytes,
// replies of 5 + 2n bytes (function 3); bytes that start none are skipped.
std::vector<BusFrame> FramesOf(const std::string& bytes, size_t& skipped) {
  std::vector<BusFrame> frames;
  skipped = 0;
  for (size_t p = 0; p < bytes.size();) {
    size_t size = 0;
    if (p + 3 <= bytes.size() && bytes[p + 1] == 3) {
      const size_t reply = 5 + std::uint8_t(bytes[p + 2]);
      if (p + reply <= bytes.size() && EndsWithModbusCrc(std::string_view(bytes).substr(p, reply)))
        size = reply;
      else if (p + 8 <= bytes.size() && EndsWithModbusCrc(std::string_view(bytes).substr(p, 8)))
        size = 8;
    }
    if (size == 0) {
      ++skipped, ++p;
      continue;
    }
    frames.push_back({p, p + size});
    p += size;
  }
  return frames;
}

struct Shares {
  size_t frames = 0, whole = 0, alone = 0, split = 0;
};

// How a window frames the bus's frames with `gap`: whole when one frame of
// the store holds it (a read LatestJoin(gap) or more after the one before
// begins a frame there, whatever its line time).
Shares Framed(const Reads& reads, const std::vector<BusFrame>& frames, int baud, microseconds gap) {
  ReceivedBytes store;
  store.SetByteTime(ByteTimeFor(baud));
  store.SetFrameGap(gap);
  for (const ReceivedPiece& read : reads)
    store.Append(read.bytes, {read.time.monotonic, read.time.wall, read.time.continued});
  const FrameIndex& index = store.Frames();
  Shares shares;
  for (const BusFrame& f : frames) {
    ++shares.frames;
    const size_t first = index.FrameOf(f.begin);
    if (first != index.FrameOf(f.end - 1)) {
      ++shares.split;
      continue;
    }
    ++shares.whole;
    const Frame held = index.At(first);
    shares.alone += held.offset == f.begin && held.size == f.end - f.begin;
  }
  return shares;
}

// The quiet time before each read less its bytes' line time, as the store
// counts it, split into reads inside a bus frame and reads that begin one;
// and the time since the read before of those inside.
void Quiets(const Reads& reads, const std::vector<BusFrame>& frames, int baud,
            std::vector<double>& inside, std::vector<double>& between, std::vector<double>& waits) {
  const microseconds byte = ByteTimeFor(baud);
  size_t offset = 0, frame = 0;
  for (size_t i = 0; i < reads.size(); ++i) {
    const size_t at = offset;
    offset += reads[i].bytes.size();
    if (i == 0) continue;
    const auto since = std::chrono::duration_cast<microseconds>(reads[i].time.monotonic -
                                                                reads[i - 1].time.monotonic);
    const microseconds line = int64_t(reads[i].bytes.size()) * byte;
    const double quietMs = double(std::max(since - line, microseconds(0)).count()) / 1000;
    while (frame < frames.size() && frames[frame].end <= at)
      ++frame;
    if (frame == frames.size() || frames[frame].begin > at) continue;  // skipped bytes
    if (frames[frame].begin == at) {
      between.push_back(quietMs);
      continue;
    }
    inside.push_back(quietMs);
    waits.push_back(double(since.count()) / 1000);
  }
}

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(q * double(values.size())))];
}

std::string Percent(size_t part, size_t whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f %%", whole ? 100.0 * double(part) / double(whole) : 0.0);
  return text;
}

void Report(const char* name, const Reads& reads, int baud, const std::vector<microseconds>& gaps) {
  std::string bytes;
  for (const ReceivedPiece& read : reads)
    bytes += read.bytes;
  size_t skipped = 0;
  const std::vector<BusFrame> frames = FramesOf(bytes, skipped);
  std::vector<double> inside, between, waits;
  Quiets(reads, frames, baud, inside, between, waits);
  std::printf("%s: %zu reads, %zu bytes, %zu frames, %zu bytes in none\n", name, reads.size(),
              bytes.size(), frames.size(), skipped);
  std::printf(
      "  quiet before a read inside a frame, ms: %zu reads, median %.3f, 99 %% %.3f, 99.9 %% "
      "%.3f, max %.3f\n",
      inside.size(), Quantile(inside, 0.5), Quantile(inside, 0.99), Quantile(inside, 0.999),
      inside.empty() ? 0.0 : *std::max_element(inside.begin(), inside.end()));
  std::printf(
      "  time since the read before, inside a frame, ms: median %.3f, 99 %% %.3f, 99.9 %% %.3f, "
      "max %.3f\n",
      Quantile(waits, 0.5), Quantile(waits, 0.99), Quantile(waits, 0.999),
      waits.empty() ? 0.0 : *std::max_element(waits.begin(), waits.end()));
  std::printf("  quiet before a frame, ms: min %.3f, 1 %% %.3f, median %.3f\n",
              between.empty() ? 0.0 : *std::min_element(between.begin(), between.end()),
              Quantile(between, 0.01), Quantile(between, 0.5));
  std::printf("  | frame gap ms | whole | split | whole and alone |\n  |---|---|---|---|\n");
  for (const microseconds gap : gaps) {
    const Shares s = Framed(reads, frames, baud, gap);
    std::printf("  | %.3f%s | %s | %zu | %s |\n", double(gap.count()) / 1000,
                gap == PortFrameGap(baud, 0, true)    ? " (local)"
                : gap == PortFrameGap(baud, 0, false) ? " (network)"
                                                      : "",
                Percent(s.whole, s.frames).c_str(), s.split, Percent(s.alone, s.frames).c_str());
  }
}

int RunAt(int baud, double seconds, int thinkMs, int pauseMs) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  BusProcess bus;
  if (!bus.Start(RS485BUS_PATH, {"--dir", folder, "--nodes", "1,2,3,4,5", "--baud",
                                 std::to_string(baud), "--no-echo", "4,5"})) {
    std::fprintf(stderr, "rs485bus did not start\n");
    return 1;
  }
  Ser2net server(folder, bus.Link(1), bus.Link(3));
  if (!server.Start()) {
    std::fprintf(stderr, "ser2net did not start\n");
    return 1;
  }
  auto network = CreateSerialPort();
  PosixSerialPort local;
  if (!network->Open(server.Rfc2217Address()) || !local.Open(bus.Link(2))) {
    std::fprintf(stderr, "a port did not open\n");
    return 1;
  }
  for (SerialPort* port : {network.get(), static_cast<SerialPort*>(&local)})
    port->SetLineSettings({std::uint32_t(baud)});
  LibrarySlave slave(bus.Link(4), baud, 17, thinkMs * 1000, 60);
  Recorder networkReads(*network, baud), localReads(local, baud);
  std::atomic<std::uint64_t> polls{0}, answered{0};
  std::atomic<bool> done{false};
  std::thread master([&] {
    modbus_t* context = ConnectRtu(bus.Link(5), baud, 17, 500);
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::uint16_t registers[60];
    while (context && Clock::now() < end) {
      const int count = polls++ % 2 ? 60 : 8;
      if (modbus_read_registers(context, 0, count, registers) == count) ++answered;
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    if (context) {
      modbus_close(context);
      modbus_free(context);
    }
    done = true;
  });
  while (!done) {
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
    networkReads.TakeWaiting();
    localReads.TakeWaiting();
  }
  master.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Reads fromServer = networkReads.Stop();
  const Reads fromPty = localReads.Stop();

  std::printf(
      "\n### %d baud, %.0f s, slave think %d ms, pause %d ms: %llu polls, %llu answered\n\n", baud,
      seconds, thinkMs, pauseMs, (unsigned long long)polls, (unsigned long long)answered);
  std::vector<microseconds> gaps{PortFrameGap(baud, 0, true), PortFrameGap(baud, 0, false)};
  for (const int ms : {2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 25, 30, 40})
    gaps.push_back(std::chrono::milliseconds(ms));
  std::sort(gaps.begin(), gaps.end());
  gaps.erase(std::unique(gaps.begin(), gaps.end()), gaps.end());
  Report("rfc2217 via ser2net", fromServer, baud, gaps);
  Report("local pty", fromPty, baud, {PortFrameGap(baud, 0, true)});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::stod(argv[1]) : 30;
  std::vector<int> rates{9600, 19200, 115200, 921600};
  if (argc > 2) {
    rates.clear();
    std::stringstream list(argv[2]);
    for (std::string rate; std::getline(list, rate, ',');)
      rates.push_back(std::stoi(rate));
  }
  const int thinkMs = argc > 3 ? std::stoi(argv[3]) : 20;
  const int pauseMs = argc > 4 ? std::stoi(argv[4]) : 20;
  int failed = 0;
  for (const int baud : rates)
    failed |= RunAt(baud, seconds, thinkMs, pauseMs);
  return failed;
}
