#pragma once
// The response-time histograms of the timeline's lanes, a row each: the
// link's own sends with replies, then each Modbus device, with n, min,
// median, p95 and max and a bar chart from min to max.

#include <QWidget>

#include "timeline/timelinemodel.h"

class HistogramView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 64;
  static constexpr int kBars = 40;

  explicit HistogramView(const TimelineModel& model, QWidget* parent = nullptr);
  // Every histogram held: its summary line, then a line per bar that holds any.
  QString Text() const;
  // After the model's Update: the rows anew.
  void Refresh();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Row {
    std::string name;
    const ResponseHistogram* histogram;
  };
  std::vector<Row> Rows() const;

  const TimelineModel& model_;
  int rows_ = 0;
};
