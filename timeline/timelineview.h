#pragma once
// The lanes drawn on one time axis: per lane a band of frames (a box each,
// coloured by kind, labelled where the label fits) and a band of sends with
// their steps and the response time as a span to the reply. Zoom with the
// wheel and + / -, pan by dragging and with the arrow keys, End follows the
// newest, Home shows everything. A click sets cursor A and selects the frame
// under it, a shift-click sets cursor B; hovering tells what is under the
// pointer.

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "timeline/timelinemodel.h"

QColor MarkColor(MarkKind kind);

class TimelineView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLabelWidth = 72;
  static constexpr int kAxisHeight = 24;
  static constexpr int kFramesHeight = 26;
  static constexpr int kSendsHeight = 22;
  static constexpr int kLaneGap = 8;
  static constexpr double kFinestNsPerPixel = 1;
  static constexpr double kCoarsestNsPerPixel = 1e12;

  explicit TimelineView(TimelineModel& model, QWidget* parent = nullptr);

  void SetLaneShown(std::size_t lane, bool shown);
  bool LaneShown(std::size_t lane) const;
  double NsPerPixel() const { return nsPerPixel_; }
  void SetNsPerPixel(double nsPerPixel);
  TimeNs Left() const { return left_; }
  void SetLeft(TimeNs left);
  // Whether the right edge follows the newest moment held.
  bool Follows() const { return follows_; }
  void SetFollows(bool follows);
  void ZoomBy(double factor, double aroundX);
  void PanBy(double pixels);
  // The whole span held in sight.
  void ShowAll();
  // After the model's Update: follows the newest and repaints.
  void Refresh();

  // The time at x and the x of a time (in widget pixels).
  TimeNs TimeAt(double x) const;
  double XOf(TimeNs time) const;
  // Where lane's frames are drawn (none when the lane is hidden).
  std::optional<QRect> FramesBand(std::size_t lane) const;
  std::optional<QRect> SendsBand(std::size_t lane) const;
  // The lane whose bands hold y.
  std::optional<std::size_t> LaneAt(int y) const;

  std::optional<TimeNs> CursorA() const { return cursorA_; }
  std::optional<TimeNs> CursorB() const { return cursorB_; }
  // "A +1.234567 s   B +1.240000 s   Δt 5.433 ms"
  QString CursorText() const;
  // The frame marked as selected; centred in sight when asked and out of it.
  void ShowFrame(std::size_t lane, std::size_t frame, bool centre);
  std::optional<std::pair<std::size_t, std::size_t>> SelectedFrame() const { return selected_; }
  // What the pointer points at, as the hover tells it (empty: nothing).
  QString DescribeAt(QPoint point) const;
  // The zero of the axis: the first moment the model held when first drawn.
  TimeNs Origin() const { return origin_.value_or(0); }

  // A click on a frame.
  std::function<void(std::size_t lane, std::size_t frame)> OnFrameClicked;
  // Cursors, zoom, pan or follow changed.
  std::function<void()> OnViewChanged;
  // The pointer moved over something (the text DescribeAt gives).
  std::function<void(const QString&)> OnHover;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int LaneHeight() const { return kFramesHeight + kSendsHeight + kLaneGap; }
  int Row(std::size_t lane) const;  // of a shown lane, from 0
  int PlotWidth() const { return qMax(1, width() - kLabelWidth); }
  void PaintAxis(QPainter& painter) const;
  void PaintFrames(QPainter& painter, std::size_t lane, const QRect& band) const;
  void PaintSends(QPainter& painter, std::size_t lane, const QRect& band) const;
  void PaintSteps(QPainter& painter, const LaneModel& model, std::size_t send,
                  const QRect& band) const;
  void PaintCursors(QPainter& painter) const;
  QString DescribeSend(const LaneModel& lane, std::size_t send) const;
  void Changed();
  void Click(QPoint point, bool shift);

  TimelineModel& model_;
  std::vector<bool> shown_;
  double nsPerPixel_ = 1e6;  // 1 ms a pixel
  TimeNs left_ = 0;
  bool follows_ = true;
  std::optional<TimeNs> origin_;
  std::optional<TimeNs> cursorA_, cursorB_;
  std::optional<std::pair<std::size_t, std::size_t>> selected_;
  std::optional<QPoint> pressedAt_;
  bool dragging_ = false;
  TimeNs leftAtPress_ = 0;
};
