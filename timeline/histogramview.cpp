/*
 * Shows the response times gathered by the timeline model, one row per histogram, both as a
 * painted widget and as plain text. Painting and text each collect the rows afresh from the model
 * and take the same number of bars, so they show the same figures. The view keeps only the row
 * count, which Refresh compares after the model has changed to decide whether the layout must
 * change too.
 */
#include "timeline/histogramview.h"

#include <QPainter>
#include <algorithm>

#include "timeline/timelineview.h"

HistogramView::HistogramView(const TimelineModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  setAccessibleName("Response times");
  setAccessibleDescription("A histogram of response times for each port's sends and each device");
  setFocusPolicy(Qt::StrongFocus);
}

// The rows point into the model's own histograms, so they serve only until the model next changes;
// callers use them at once and let them go. Own sends get a row only when something was counted.
std::vector<HistogramView::Row> HistogramView::Rows() const {
  std::vector<Row> rows;
  for (std::size_t lane = 0; lane < model_.LaneCount(); ++lane) {
    const LaneModel& model = model_.Lane(lane);
    const std::string title = model.Source().Title();
    if (model.OwnSends().Count()) rows.push_back({title + " own sends", &model.OwnSends()});
    for (const auto& [address, histogram] : model.Devices())
      rows.push_back({title + " device " + std::to_string(address), &histogram});
  }
  return rows;
}

QString HistogramView::Text() const {
  std::string text;
  for (const Row& row : Rows()) {
    text += HistogramSummaryText(row.name, *row.histogram) + "\n";
    const ResponseHistogram& h = *row.histogram;
    const auto bars = h.Bars(kBars);
    // With a minimum of 2 ms and a maximum of 10 ms, a bar spans 8 ms / 40 = 0.2 ms, and bar 3
    // reads 2.6 to 2.8 ms. Each edge is worked out from the minimum, so rounding does not add up
    // from bar to bar.
    const double width = double((h.Max() - h.Min()).count()) / kBars;
    for (std::size_t bar = 0; bar < bars.size(); ++bar) {
      if (!bars[bar]) continue;
      const auto low = h.Min() + std::chrono::nanoseconds(std::llround(width * double(bar)));
      const auto high = h.Min() + std::chrono::nanoseconds(std::llround(width * double(bar + 1)));
      text += "  " + DurationText(low) + " - " + DurationText(high) + "\t" +
              std::to_string(bars[bar]) + "\n";
    }
  }
  return QString::fromStdString(text);
}

void HistogramView::Refresh() {
  const int rows = int(Rows().size());
  if (rows != rows_) {
    // Set before updateGeometry, as sizeHint reads it. With no rows the height is still that of
    // one, which leaves room for the hint text.
    rows_ = rows;
    updateGeometry();
    setMinimumHeight(std::max(1, rows) * kRowHeight);
  }
  update();
}

QSize HistogramView::sizeHint() const {
  return {600, std::max(1, rows_) * kRowHeight};
}

void HistogramView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  const std::vector<Row> rows = Rows();
  if (rows.empty()) {
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(rect().adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     "No response times yet: send with a reply, or decode Modbus RTU");
    return;
  }
  const int chartLeft = std::min(width() / 2, 360);
  int top = 0;
  for (const Row& row : rows) {
    const ResponseHistogram& h = *row.histogram;
    painter.setPen(palette().color(QPalette::Text));
    const QRect text(8, top + 4, chartLeft - 16, kRowHeight - 8);
    const std::string summary = HistogramSummaryText(row.name, h);
    const auto colon = summary.find(": ");
    painter.drawText(
        text, Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap,
        QString::fromStdString(summary.substr(0, colon) + "\n" + summary.substr(colon + 2)));
    // Of the 64 pixels of a row the chart takes 42, starting 6 down; the rest below it holds the
    // minimum and maximum, whose baseline lies 14 under the chart's last line.
    const QRect chart(chartLeft, top + 6, width() - chartLeft - 8, kRowHeight - 22);
    painter.fillRect(chart, QColor(0xf4, 0xf6, 0xf8));
    const auto bars = h.Bars(kBars);
    // Bars are scaled to the highest of their own row, so heights do not compare between rows. The
    // floor of 1 keeps the division sound when all bars are empty.
    const std::uint64_t highest =
        std::max<std::uint64_t>(1, *std::max_element(bars.begin(), bars.end()));
    const double barWidth = double(chart.width()) / kBars;
    for (int bar = 0; bar < kBars; ++bar) {
      const double height =
          double(chart.height()) * double(bars[std::size_t(bar)]) / double(highest);
      // QRect::bottom() is the last pixel row inside the chart, hence the + 1 to stand the bar on
      // the edge. Bars leave a pixel between them but never get thinner than one.
      painter.fillRect(QRectF(chart.left() + bar * barWidth, chart.bottom() - height + 1,
                              std::max(1.0, barWidth - 1), height),
                       MarkColor(MarkKind::Reply));
    }
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(chart.left(), chart.bottom() + 14,
                     QString::fromStdString(DurationText(h.Min())));
    const QString max = QString::fromStdString(DurationText(h.Max()));
    painter.drawText(chart.right() - fontMetrics().horizontalAdvance(max), chart.bottom() + 14,
                     max);
    top += kRowHeight;
  }
}
