// Cost of appending received bytes to both views of a window, empty and
// after they hold a lot, the memory they take per byte (also with frames of
// one byte each, the frame index's worst case, read at a steady pace and
// with jitter), and copying all they hold: how long the window stalls and
// how long until the text is on the clipboard; and changing the view settings
// over all they hold: how long the window stalls.
//   views_bench [MiB held, default 100] [MiB of one-byte frames, default 16]
//               [jitter in us of the second run of one-byte frames, default 50]

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMimeData>
#include <QTimer>
#include <functional>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "support/procfields.h"
#include "views/byteviews.h"
#include "views/textlines.h"

namespace {

// The longest time between two turns of the window's event loop, seen by a
// 1 ms timer that runs `each` at every tick, from Start on.
class StallWatch {
 public:
  explicit StallWatch(const QElapsedTimer& clock, std::function<void()> each = {})
      : clock_(clock), each_(std::move(each)) {
    ticks_.setTimerType(Qt::PreciseTimer);
    ticks_.setInterval(1);
    QObject::connect(&ticks_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
      if (each_) each_();
    });
  }
  void Start() {
    last_ = longest_ = clock_.nsecsElapsed();
    ticks_.start();
  }
  void Stop() { ticks_.stop(); }
  double LongestMs() const { return double(longest_) / 1e6; }

 private:
  const QElapsedTimer& clock_;
  std::function<void()> each_;
  QTimer ticks_;
  qint64 last_ = 0, longest_ = 0;
};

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
  // One timer tick's worth: pieces of `piece` bytes, then the views catch up
  // and the event loop paints them. With `frameGap`, each piece is a read
  // that long after the one before.
  void Tick(const std::string& data, size_t piece = 255,
            std::chrono::microseconds frameGap = std::chrono::microseconds(0)) {
    for (size_t at = 0; at < data.size(); at += piece) {
      if (frameGap.count() == 0) {
        bytes.Append(std::string_view(data).substr(at, piece));
      } else {
        const auto gap =
            frameGap +
            std::chrono::microseconds(jitterUs ? int(random() % (2 * jitterUs + 1)) - jitterUs : 0);
        arrival.monotonic += gap;
        arrival.wall += gap;
        bytes.Append(std::string_view(data).substr(at, piece), arrival);
      }
    }
    text.BytesChanged();
    hex.BytesChanged();
    QApplication::processEvents();
  }
  void Set(const ViewSettings& settings) {
    text.SetSettings(settings);
    hex.SetSettings(settings);
  }
  Arrival arrival = Arrival::Now();
  int jitterUs = 0;  // each gap off by up to this much, evenly spread
  std::mt19937 random{11};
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

  // Copying all of it. The window's stall is the longest time between two
  // turns of its event loop (a 1 ms timer's ticks), from Copy on until the
  // text is on the clipboard; the new text replaces the one copied before.
  for (ByteView* view : {static_cast<ByteView*>(&w.hex), static_cast<ByteView*>(&w.text)}) {
    const char* name = view == &w.hex ? "hex" : "text";
    view->SelectAll();
    QElapsedTimer clock;
    clock.start();
    const size_t size = view->SelectionText().size();
    std::printf("%s text of %zu MiB (%zu MB), made in one go: %.2f s\n", name, held + 8,
                size / 1000000, clock.nsecsElapsed() / 1e9);

    StallWatch stall(clock);
    QEventLoop loop;
    QObject::connect(view, &ByteView::CopyingChanged, &loop, [&](bool copying) {
      if (!copying) loop.quit();
    });
    clock.restart();
    view->Copy();
    stall.Start();
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const qsizetype copied = QApplication::clipboard()->mimeData()->data("text/plain").size();
    std::printf(
        "copy %zu MiB from the %s view: on the clipboard after %.2f s (%lld MB); "
        "longest stall of the window %.1f ms\n",
        held + 8, name, seconds, (long long)copied / 1000000, stall.LongestMs());
  }

  // Changing Frames, Timestamps and the encoding over all it holds: the
  // longest stall of the window (a 1 ms timer's ticks, ticks of new bytes
  // between them) from the change until both views show the new rows; and
  // the time finding the lines in one go takes, as the window did before.
  ViewSettings changed;
  const std::pair<const char*, void (*)(ViewSettings&)> changes[] = {
      {"UTF-8", [](ViewSettings& s) { s.encoding = TextEncoding::Utf8; }},
      {"Frames", [](ViewSettings& s) { s.frames = true; }},
      {"Timestamps", [](ViewSettings& s) { s.timestamps = true; }},
      {"all back off", [](ViewSettings& s) { s = ViewSettings(); }},
  };
  for (const auto& [name, change] : changes) {
    change(changed);
    TextLineIndex inOneGo;
    inOneGo.SetOptions({changed.frames, changed.encoding == TextEncoding::Utf8});
    QElapsedTimer clock;
    clock.start();
    inOneGo.Update(w.bytes);
    const double oneGo = clock.nsecsElapsed() / 1e9;
    StallWatch stall(clock, [&] { w.Tick(tick.substr(0, 1200)); });  // 1 ms of a 12 Mbaud line
    clock.restart();
    w.Set(changed);
    stall.Start();
    while (w.text.IsReindexing())
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    stall.Stop();
    std::printf(
        "%s, over %zu MiB: new rows after %.2f s, longest stall of the window %.1f ms "
        "(lines found in one go: %.2f s)\n",
        name, w.bytes.Size() >> 20, clock.nsecsElapsed() / 1e9, stall.LongestMs(), oneGo);
  }

  // One-byte frames 2 ms apart, shown with frames and timestamps: read at a
  // steady pace, then with each gap off by up to `jitter` us.
  const size_t framesMiB = argc > 2 ? std::stoul(argv[2]) : 16;
  std::vector<std::unique_ptr<Window>> kept;  // so that the next one's memory is its own
  const int jitter = argc > 3 ? std::stoi(argv[3]) : 50;
  for (int jitterUs : {0, jitter}) {
    Window& framed = *kept.emplace_back(std::make_unique<Window>());
    framed.jitterUs = jitterUs;
    ViewSettings settings;
    settings.frames = settings.timestamps = true;
    framed.Set(settings);
    framed.bytes.SetFrameGap(std::chrono::microseconds(1750));
    const long framedBefore = ResidentKiB();
    const std::string small = Traffic(4096);
    QElapsedTimer clock;
    clock.start();
    for (size_t n = 0; n < framesMiB * 1024 * 1024 / small.size(); ++n)
      framed.Tick(small, 1, std::chrono::microseconds(2000));
    const double framedBytes = framesMiB * 1024.0 * 1024.0;
    std::printf(
        "one-byte frames, gaps 2 ms +- %d us: %.2f bytes per received byte after %zu MiB "
        "(frame index %.2f bytes per frame), %.1f s\n",
        jitterUs, (ResidentKiB() - framedBefore) * 1024.0 / framedBytes, framesMiB,
        framed.bytes.Frames().MemoryBytes() / framedBytes, clock.nsecsElapsed() / 1e9);
  }
  return 0;
}
