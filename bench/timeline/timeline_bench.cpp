// The timeline's paint with a million frames held (Modbus polls: a request
// and its reply, bursts and pauses), at every zoom from the whole history
// down to a microsecond a pixel, on the offscreen platform; and the memory
// of its block summaries and of the link's send steps.
//   timeline_bench [frames, default 1000000] [width px, default 1600]

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/percentile.h"
#include "timeline/timelineview.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::size_t frames = argc > 1 ? std::stoul(argv[1]) : 1'000'000;
  const int width = argc > 2 ? std::stoi(argv[2]) : 1600;

  // Polls at 115200 baud: an 8-byte request, a 7-byte reply 3..20 ms later,
  // 10 ms to the next; every 1000 polls a pause of a minute. Each frame is
  // a read per byte, 87 us apart.
  ReceivedBytes bytes;
  bytes.SetFrameGap(1750us);
  SendLog sends;
  std::mt19937 random(7);
  Clock::time_point t = Clock::now();
  const auto wall = std::chrono::system_clock::now();
  const std::string request("\x11\x03\x00\x00\x00\x01\x87\x5a", 8),
      reply("\x11\x03\x02\x00\x07\xf9\x86", 7);
  for (std::size_t i = 0; i < frames; ++i) {
    const std::string& frame = i % 2 ? reply : request;
    if (i % 2 == 0) {
      SendSteps send(t, frame, 115200);
      send.written = frame.size();
      send.Stamp(SendStep::WriteStarted, t);
      send.Stamp(SendStep::WriteReturned, t + 20us);
      send.Stamp(SendStep::Ended, t + 700us);
      sends.Add(send);
    }
    for (std::size_t b = 0; b < frame.size(); ++b)
      bytes.Append(frame.substr(b, 1), {t + b * 87us, wall, b > 0});
    t += i % 2 ? 10ms : std::chrono::microseconds(3000 + random() % 17000);
    if (i % 2000 == 1999) t += 60s;
  }

  TimelineModel model;
  LaneSource source;
  source.name = "Form1";
  source.bytes = &bytes;
  source.sends = &sends;
  model.AddLane(std::move(source));
  QElapsedTimer update;
  update.start();
  model.Update();
  const double firstUpdateMs = double(update.nsecsElapsed()) / 1e6;
  TimelineView view(model);
  view.resize(width, 120);
  QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
  const auto span = *model.Span();
  const double whole = double(span.second - span.first) / (width - TimelineView::kLabelWidth);

  std::printf(
      "%zu frames, %zu sends over %.1f h; first update %.1f ms; block summaries %.2f B "
      "per frame; send steps %zu B per send\n",
      frames, sends.Count(), double(span.second - span.first) / 3.6e12, firstUpdateMs,
      double(model.Lane(0).MemoryBytes()) / double(frames),
      sends.MemoryBytes() / std::max<std::size_t>(1, sends.Count()));
  std::printf(
      "| ns per pixel | frames in sight (most) | paint ms (median / max of 20, across the history) "
      "|\n"
      "|---|---|---|\n");
  std::vector<double> worst;
  for (double nsPerPixel = whole; nsPerPixel >= 1; nsPerPixel /= 10) {
    view.SetFollows(false);
    view.SetNsPerPixel(nsPerPixel);
    std::vector<double> ms;
    std::size_t inSight = 0;
    for (int k = 0; k < 20; ++k) {
      // Places across the history, among the frames.
      const TimeNs at = span.first + TimeNs(double(span.second - span.first) * k / 20);
      view.SetLeft(at);
      QElapsedTimer paint;
      paint.start();
      view.render(&image);
      ms.push_back(double(paint.nsecsElapsed()) / 1e6);
      std::size_t here = 0;
      for (const LaneMark& mark : model.Lane(0).FrameMarks(at, view.TimeAt(width), nsPerPixel))
        here += mark.count;
      inSight = std::max(inSight, here);
    }
    std::printf("| %.3g | %zu | %.2f / %.2f |\n", nsPerPixel, inSight, Percentile(ms, 0.5),
                Percentile(ms, 1));
    worst.push_back(Percentile(ms, 1));
  }
  std::printf("slowest paint %.2f ms\n", *std::max_element(worst.begin(), worst.end()));
  return 0;
}
