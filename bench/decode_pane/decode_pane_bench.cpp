// The window's answer time while decoding is turned on over a million held
// frames and while the decode pane copies them all: a timer due every
// millisecond on the window's thread notes how late it runs; the longest
// lateness is how long the window did not answer. Beside it, decoding the
// held frames in one go, as the window's thread did before; the copy's time
// until the clipboard has it is the work its thread did before.
//
//   decode_pane_bench [frames, default 1000000]
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QSplitter>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "intake/intake.h"
#include "modbus/crc.h"
#include "terminal/decodecontrol.h"
#include "views/framedecodeview.h"
#include "views/viewmenu.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Request(size_t k) {
  const char data[] = {char(1 + k % 2), 3, char((k % 997) >> 8), char(k % 997), 0, 8};
  return WithModbusCrc(std::string_view(data, sizeof data));
}

std::string Reply(size_t k) {
  std::string data = {char(1 + k % 2), 3, 16, char((k % 997) >> 8), char(k % 997)};
  data.resize(3 + 16);
  return WithModbusCrc(data);
}

// The longest time the window's thread did not run a timer due every millisecond, until done().
template <class Done>
double LongestStallMs(Done done) {
  double longest = 0;
  Clock::time_point last = Clock::now();
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  });
  tick.start(1);
  while (!done())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const Clock::time_point now = Clock::now();
  return std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const size_t frames = argc > 1 ? size_t(std::atoll(argv[1])) : 1'000'000;

  Intake intake;
  QWidget window;
  auto* splitter = new QSplitter(Qt::Vertical, &window);
  ViewMenu menu("Bench", intake.Bytes(), {}, &window);
  menu.SetBaudRate(115200);
  intake.SetBaudRate(115200);
  DecodeControl decode("Bench", intake, *splitter, menu, window);
  decode.Change({DecodeProtocol::None, 1000});
  window.resize(600, 400);
  window.show();
  const auto t0 = Clock::now();
  for (size_t k = 0; intake.Bytes().Frames().Count() < frames; ++k) {
    const auto at = t0 + std::chrono::microseconds(int64_t(k) * 10'000);
    for (const auto& [bytes, us] : {std::pair{Request(k), 0}, std::pair{Reply(k), 4000}}) {
      const auto when = at + std::chrono::microseconds(us);
      intake.Take({bytes, {when, std::chrono::system_clock::now(), false}, 115200, ReadMark::Wire});
    }
  }
  std::printf("%zu frames held, %.1f MiB\n", intake.Bytes().Frames().Count(),
              double(intake.Bytes().Size()) / (1 << 20));

  // Decoding turned on: caught up in slices.
  QElapsedTimer took;
  took.start();
  decode.Change({DecodeProtocol::ModbusRtu, 1000});
  const double onStall = LongestStallMs([&] { return !intake.CatchingUp(); });
  std::printf("| decoding turned on | %.0f ms until decoded | longest stall %.1f ms |\n",
              double(took.elapsed()), onStall);

  // The same frames decoded in one go, as turning decoding on did before.
  RtuMonitor monitor;
  monitor.SetBaudRate(115200);
  RtuFeed feed(monitor);
  took.start();
  feed.CatchUp(intake.Bytes());
  feed.GiveOverHeld(intake.Bytes(), SIZE_MAX);
  std::printf("| decoding in one go (before) | %.0f ms on the window's thread |\n",
              double(took.elapsed()));

  // Select All + Copy in the pane.
  FrameDecodeView& view = *decode.View;
  view.SelectAll();
  took.start();
  view.Copy();
  const double copyStall = LongestStallMs([&] { return !view.IsCopying(); });
  std::printf(
      "| pane Select All + Copy | %.0f ms until on the clipboard (%.1f MiB) | longest "
      "stall %.1f ms |\n",
      double(took.elapsed()), double(QApplication::clipboard()->text().size()) / (1 << 20),
      copyStall);

  return 0;
}
