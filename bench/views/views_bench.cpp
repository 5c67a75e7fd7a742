// Cost of appending received bytes to both views of a window, empty and
// after they hold a lot, and the memory they take per byte.
//   views_bench [MiB held, default 100]

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <random>
#include <string>

#include "app/byteviews.h"
#include "support/residentmemory.h"

namespace {

struct Window {
  ReceivedBytes bytes;
  ByteTextView text{bytes};
  ByteHexView hex{bytes};
  Window() {
    text.resize(460, 120);
    hex.resize(460, 150);
    text.show();
    hex.show();
  }
  // One timer tick's worth: pieces of 255 bytes, then the views catch up and
  // the event loop paints them.
  void Tick(const std::string& data) {
    for (size_t at = 0; at < data.size(); at += 255)
      bytes.Append(std::string_view(data).substr(at, 255));
    text.BytesChanged();
    hex.BytesChanged();
    QApplication::processEvents();
  }
};

std::string Traffic(size_t size) {
  std::mt19937 random(7);
  std::string data(size, '\0');
  for (char& c : data)
    c = "0123456789ABCDEF\r\n Kissa"[random() % 25];
  return data;
}

// Seconds to append `mib` MiB in ticks of `tick` bytes.
double AppendSeconds(Window& w, const std::string& tick, size_t mib) {
  QElapsedTimer clock;
  clock.start();
  for (size_t n = 0; n < mib * 1024 * 1024 / tick.size(); ++n)
    w.Tick(tick);
  return clock.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const size_t held = argc > 1 ? std::stoul(argv[1]) : 100;
  const std::string tick = Traffic(12 * 1024);  // 10 ms at 12 Mbaud

  Window w;
  const long before = ResidentKiB();
  const double emptySeconds = AppendSeconds(w, tick, 8);
  std::printf("append to empty views: %.1f MiB/s\n", 8 / emptySeconds);
  AppendSeconds(w, tick, held - 8);
  const long after = ResidentKiB();
  std::printf("memory: %.2f bytes per received byte after %zu MiB\n",
              (after - before) * 1024.0 / (held * 1024.0 * 1024.0), held);
  const double fullSeconds = AppendSeconds(w, tick, 8);
  std::printf("append to views holding %zu MiB: %.1f MiB/s (%.2fx the empty cost)\n", held,
              8 / fullSeconds, fullSeconds / emptySeconds);
  return 0;
}
