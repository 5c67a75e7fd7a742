/*
 * Draws the lanes under a common time axis and turns mouse, wheel and keys into zoom, pan, cursors
 * and selection. The view is left_, the time at the plot's left edge, and nsPerPixel_; TimeAt and
 * XOf convert between pixels and time from these two, and painting and hit tests both go through
 * them. Refresh moves left_ to the newest moment while follows_ is set, so code that places the
 * view itself clears follows_ first. Changed repaints and tells the listener, and comes after the
 * new state is in place.
 */
#include "timeline/timelineview.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kMinTickPixels = 90;
// How far from a frame or send the pointer may be and still hit it; turned into time at the
// current zoom, so it stays the same on screen.
constexpr int kHitPixels = 3;
constexpr double kWheelStep = 1.25;

// A tick step of 1, 2 or 5 times a power of ten nanoseconds.
double TickStep(double nsPerPixel) {
  // At 1 ms a pixel, ticks must be at least 90 ms apart. The power of ten below is 10 ms; 10, 20
  // and 50 ms are too small, so the step becomes 100 ms.
  const double least = nsPerPixel * kMinTickPixels;
  double step = std::pow(10.0, std::floor(std::log10(std::max(least, 1.0))));
  for (const double factor : {1.0, 2.0, 5.0, 10.0})
    if (step * factor >= least) return step * factor;
  return step * 10;
}

// Seconds from the origin with as many decimals as the step needs.
QString TickText(TimeNs offset, double step) {
  // A step of 100 ms is 10^8 ns and gives 9 - 8 = 1 decimal; steps of a second or more give none.
  const int decimals = std::clamp(9 - int(std::floor(std::log10(step))), 0, 9);
  return QString("%1%2 s")
      .arg(offset < 0 ? "-" : "+")
      .arg(std::abs(double(offset)) / 1e9, 0, 'f', decimals);
}

// A short name for a step, drawn where there is room.
const char* StepMark(SendStep step) {
  switch (step) {
    case SendStep::DtrRaised:
      return "DTR↑";
    case SendStep::RtsRaised:
      return "RTS↑";
    case SendStep::WriteStarted:
      return "W";
    case SendStep::WriteReturned:
      return "W↩";
    case SendStep::TransmitterEmpty:
      return "TX∅";
    case SendStep::FirstEchoByte:
      return "E1";
    case SendStep::EchoChecked:
      return "E✓";
    case SendStep::DtrDropped:
      return "DTR↓";
    case SendStep::RtsDropped:
      return "RTS↓";
    case SendStep::Ended:
      return "end";
  }
  return "";
}

QColor StepColor(SendStep step) {
  switch (step) {
    case SendStep::DtrRaised:
    case SendStep::RtsRaised:
    case SendStep::DtrDropped:
    case SendStep::RtsDropped:
      return QColor(0x1f, 0x4e, 0x9a);
    case SendStep::TransmitterEmpty:
      return QColor(0xc0, 0x20, 0x20);
    case SendStep::FirstEchoByte:
    case SendStep::EchoChecked:
      return QColor(0x70, 0x70, 0x70);
    // The start and return of the write and the end of the send share this colour.
    default:
      return QColor(0x90, 0x50, 0x00);
  }
}

}  // namespace

QColor MarkColor(MarkKind kind) {
  switch (kind) {
    case MarkKind::Received:
      return QColor(0x46, 0x82, 0xb4);
    case MarkKind::OwnSend:
      return QColor(0xe0, 0x80, 0x20);
    case MarkKind::OwnEcho:
      return QColor(0xa8, 0xa8, 0xa8);
    case MarkKind::Request:
      return QColor(0x2e, 0x8b, 0x57);
    case MarkKind::Reply:
      return QColor(0x7b, 0x68, 0xee);
    case MarkKind::Exception:
      return QColor(0xda, 0xa5, 0x20);
    case MarkKind::BadCrc:
      return QColor(0xd0, 0x30, 0x30);
    case MarkKind::Many:
      return QColor(0x50, 0x50, 0x50);
  }
  return Qt::black;
}

TimelineView::TimelineView(TimelineModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setMinimumHeight(kAxisHeight + LaneHeight());
  setAccessibleName("Timeline lanes");
  setAccessibleDescription(
      "Frames and sends of each port on one clock. Plus and minus zoom, arrows pan, End follows "
      "the newest, Home shows all");
}

void TimelineView::SetLaneShown(std::size_t lane, bool shown) {
  // Lanes that were never set count as shown, so the gap up to this lane is filled with true;
  // LaneShown answers the same for lanes past the end.
  if (shown_.size() <= lane) shown_.resize(lane + 1, true);
  shown_[lane] = shown;
  update();
}

bool TimelineView::LaneShown(std::size_t lane) const {
  return lane >= shown_.size() || shown_[lane];
}

void TimelineView::SetNsPerPixel(double nsPerPixel) {
  nsPerPixel_ = std::clamp(nsPerPixel, kFinestNsPerPixel, kCoarsestNsPerPixel);
  Changed();
}

void TimelineView::SetLeft(TimeNs left) {
  left_ = left;
  Changed();
}

void TimelineView::SetFollows(bool follows) {
  follows_ = follows;
  // Refresh moves left_ to the newest moment before Changed reports, so the listener sees the new
  // position.
  Refresh();
  Changed();
}

void TimelineView::ZoomBy(double factor, double aroundX) {
  // Taken before the zoom changes, as TimeAt depends on it. For a point 200 pixels into the plot
  // at 1 ms a pixel, `fixed` is left_ + 200 ms; after zooming in by 2 the new left edge is `fixed`
  // - 100 ms.
  const TimeNs fixed = TimeAt(aroundX);
  nsPerPixel_ = std::clamp(nsPerPixel_ / factor, kFinestNsPerPixel, kCoarsestNsPerPixel);
  // The time under aroundX stays there.
  left_ = fixed - TimeNs((aroundX - kLabelWidth) * nsPerPixel_);
  // While the view follows, this replaces the left edge just computed, so the newest moment keeps
  // its place instead of the point under aroundX.
  Refresh();
  Changed();
}

void TimelineView::PanBy(double pixels) {
  // Without this the next Refresh would pull the view back to the newest moment.
  follows_ = false;
  left_ += TimeNs(pixels * nsPerPixel_);
  Changed();
}

void TimelineView::ShowAll() {
  const auto span = model_.Span();
  if (!span) return;
  follows_ = false;
  // At least 1 us, so that a span of a single moment still gives a usable zoom. The factor 1.04
  // and the shift by 0.02 leave a margin of 2 % of the length on either side.
  const double length = double(std::max<TimeNs>(span->second - span->first, 1000));
  nsPerPixel_ = std::clamp(length * 1.04 / PlotWidth(), kFinestNsPerPixel, kCoarsestNsPerPixel);
  left_ = span->first - TimeNs(length * 0.02);
  Changed();
}

void TimelineView::Refresh() {
  const auto span = model_.Span();
  // Set once, from the first span seen. It does not move when the oldest frames are dropped later,
  // so the times on the axis keep their meaning.
  if (span && !origin_) origin_ = span->first;
  // The newest moment sits at 95 % of the plot's width: with 1000 pixels at 1 ms each, left_ is
  // 950 ms before it.
  if (follows_ && span) left_ = span->second - TimeNs(PlotWidth() * 0.95 * nsPerPixel_);
  update();
}

void TimelineView::Changed() {
  update();
  if (OnViewChanged) OnViewChanged();
}

TimeNs TimelineView::TimeAt(double x) const {
  // The inverse of XOf, but for the fraction of a nanosecond cut off here. Left of the labels'
  // edge it gives times before left_.
  return left_ + TimeNs((x - kLabelWidth) * nsPerPixel_);
}

double TimelineView::XOf(TimeNs time) const {
  return kLabelWidth + double(time - left_) / nsPerPixel_;
}

int TimelineView::Row(std::size_t lane) const {
  int row = 0;
  // Hidden lanes take no row, so the lanes below them move up.
  for (std::size_t i = 0; i < lane; ++i)
    row += LaneShown(i) ? 1 : 0;
  return row;
}

std::optional<QRect> TimelineView::FramesBand(std::size_t lane) const {
  if (!LaneShown(lane)) return std::nullopt;
  return QRect(kLabelWidth, kAxisHeight + Row(lane) * LaneHeight(), PlotWidth(), kFramesHeight);
}

std::optional<QRect> TimelineView::SendsBand(std::size_t lane) const {
  const auto frames = FramesBand(lane);
  if (!frames) return std::nullopt;
  // QRect::bottom() is the last row inside the rectangle, so one more starts the sends right under
  // the frames.
  return QRect(kLabelWidth, frames->bottom() + 1, PlotWidth(), kSendsHeight);
}

std::optional<std::size_t> TimelineView::LaneAt(int y) const {
  for (std::size_t lane = 0; lane < model_.LaneCount(); ++lane) {
    const auto frames = FramesBand(lane);
    if (frames && y >= frames->top() && y < frames->top() + kFramesHeight + kSendsHeight)
      return lane;
  }
  return std::nullopt;
}

void TimelineView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  PaintAxis(painter);
  for (std::size_t lane = 0; lane < model_.LaneCount(); ++lane) {
    const auto frames = FramesBand(lane);
    if (!frames) continue;
    // SendsBand has a value whenever FramesBand has one.
    const QRect sends = *SendsBand(lane);
    painter.fillRect(frames->adjusted(0, 1, 0, -1), QColor(0xf4, 0xf6, 0xf8));
    painter.fillRect(sends.adjusted(0, 1, 0, -1), QColor(0xfa, 0xf6, 0xf0));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(4, frames->top(), kLabelWidth - 8, kFramesHeight),
                     Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(model_.Lane(lane).Source().Title()));
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawText(QRect(4, sends.top(), kLabelWidth - 8, kSendsHeight),
                     Qt::AlignVCenter | Qt::AlignLeft, "sends");
    painter.save();
    // Marks may begin a pixel left of the plot and step names may run past its edges; the clip
    // keeps them out of the titles and other lanes. The restore below lifts it before the next
    // lane's title is drawn.
    painter.setClipRect(frames->united(sends));
    PaintFrames(painter, lane, *frames);
    PaintSends(painter, lane, sends);
    painter.restore();
  }
  PaintCursors(painter);
}

void TimelineView::PaintAxis(QPainter& painter) const {
  const double step = TickStep(nsPerPixel_);
  const TimeNs origin = Origin();
  const TimeNs right = TimeAt(width());
  // The first tick at or after the left edge, counted from the origin.
  double tick = std::ceil(double(left_ - origin) / step) * step;
  painter.setPen(palette().color(QPalette::Text));
  // Ticks stand at multiples of the step from the origin, so they move with the content when
  // panning: with a step of 100 ms and the left edge 250 ms after the origin, the first is at 300
  // ms.
  for (; origin + TimeNs(tick) <= right; tick += step) {
    const int x = int(std::lround(XOf(origin + TimeNs(tick))));
    painter.setPen(QColor(0xd8, 0xd8, 0xd8));
    painter.drawLine(x, kAxisHeight - 4, x, height());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(x + 3, kAxisHeight - 8, TickText(TimeNs(tick), step));
  }
  painter.drawLine(kLabelWidth, kAxisHeight - 1, width(), kAxisHeight - 1);
}

void TimelineView::PaintFrames(QPainter& painter, std::size_t lane, const QRect& band) const {
  const LaneModel& model = model_.Lane(lane);
  const TimeNs from = TimeAt(kLabelWidth), to = TimeAt(width());
  const QFontMetrics metrics = fontMetrics();
  for (const LaneMark& mark : model.FrameMarks(from, to, nsPerPixel_)) {
    // Both ends are cut to a pixel outside the plot, since a long frame at a fine zoom would reach
    // far beyond it. The box is at least a pixel wide so that short frames stay visible.
    const double x0 = std::max(XOf(mark.begin), double(kLabelWidth) - 1);
    const double x1 = std::min(XOf(mark.end), double(width()) + 1);
    const QRectF box(x0, band.top() + 3, std::max(1.0, x1 - x0), band.height() - 6);
    painter.fillRect(box, MarkColor(mark.kind));
    // A merged mark stands for several frames, so it has no selection border and no label.
    if (mark.index == LaneMark::kNone) continue;
    if (selected_ == std::pair(lane, mark.index)) {
      painter.setPen(QPen(palette().color(QPalette::Text), 2));
      painter.drawRect(box.adjusted(-2, -2, 2, 2));
    }
    // Checked before LabelOf, so no label text is made for boxes too narrow to show one.
    if (box.width() < 24) continue;
    const QString label = metrics.elidedText(
        QString::fromStdString(model.LabelOf(mark.index, model.FrameAt(mark.index))),
        Qt::ElideRight, int(box.width()) - 4);
    painter.setPen(Qt::white);
    painter.drawText(box.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
  }
}

void TimelineView::PaintSends(QPainter& painter, std::size_t lane, const QRect& band) const {
  const LaneModel& model = model_.Lane(lane);
  const TimeNs from = TimeAt(kLabelWidth), to = TimeAt(width());
  for (const LaneMark& mark : model.SendMarks(from, to, nsPerPixel_)) {
    const double x0 = std::max(XOf(mark.begin), double(kLabelWidth) - 1);
    const double x1 = std::min(XOf(mark.end), double(width()) + 1);
    painter.fillRect(QRectF(x0, band.top() + 3, std::max(1.0, x1 - x0), 7),
                     MarkColor(MarkKind::OwnSend));
    // A merged mark has no single send whose steps could be drawn.
    if (mark.index != LaneMark::kNone) PaintSteps(painter, model, mark.index, band);
  }
}

void TimelineView::PaintSteps(QPainter& painter, const LaneModel& model, std::size_t index,
                              const QRect& band) const {
  const SendSteps send = model.SendAt(index);
  const int middle = band.top() + 6;
  // The response: a span from the line's end to the reply's first byte.
  if (const auto reply = model.ReplyTo(index)) {
    const double x0 = XOf(ToNs(send.LineEnd())), x1 = XOf(reply->start);
    painter.setPen(QPen(MarkColor(MarkKind::Reply), 1, Qt::DashLine));
    painter.drawLine(QPointF(x0, middle), QPointF(x1, middle));
    painter.drawLine(QPointF(x1, band.top() + 1), QPointF(x1, band.bottom()));
    const QString text = QString::fromStdString(
        DurationText(std::chrono::nanoseconds(reply->start - ToNs(send.LineEnd()))));
    // The time is written only if it fits between the two ends with 6 pixels to spare; the dashed
    // line is drawn regardless.
    if (x1 - x0 > fontMetrics().horizontalAdvance(text) + 6) {
      painter.setPen(MarkColor(MarkKind::Reply));
      painter.drawText(QRectF(x0, band.top() + 8, x1 - x0, band.height() - 8), Qt::AlignCenter,
                       text);
    }
  }
  // A tick a step; their short names where they do not crowd each other.
  double lastText = -1e9;
  // The position in `at` is the step's enum value, so this goes in step order, which need not be
  // time order. A step that lies before the end of the last name written gets its tick but no
  // name.
  for (std::size_t i = 0; i < kSendStepCount; ++i) {
    if (!send.at[i]) continue;
    const auto step = SendStep(i);
    const double x = XOf(ToNs(*send.at[i]));
    painter.setPen(StepColor(step));
    painter.drawLine(QPointF(x, band.top() + 1), QPointF(x, band.bottom() - 1));
    const QString text = QString::fromUtf8(StepMark(step));
    if (x - lastText > fontMetrics().horizontalAdvance(text) + 4) {
      painter.drawText(QPointF(x + 2, band.bottom() - 2), text);
      // The right end of the name just drawn; the next one needs its own width plus 4 pixels
      // beyond it.
      lastText = x + fontMetrics().horizontalAdvance(text);
    }
  }
}

void TimelineView::PaintCursors(QPainter& painter) const {
  const std::pair<std::optional<TimeNs>, QColor> cursors[] = {{cursorA_, QColor(0, 0x60, 0xd0)},
                                                              {cursorB_, QColor(0xc0, 0, 0xc0)}};
  for (const auto& [cursor, colour] : cursors) {
    if (!cursor) continue;
    painter.setPen(QPen(colour, 1));
    const double x = XOf(*cursor);
    painter.drawLine(QPointF(x, kAxisHeight), QPointF(x, height()));
  }
  const QString text = CursorText();
  if (text.isEmpty()) return;
  painter.setPen(palette().color(QPalette::Text));
  const int textWidth = fontMetrics().horizontalAdvance(text) + 8;
  const QRect box(width() - textWidth - 4, 2, textWidth, kAxisHeight - 6);
  // The cursor text shares the axis strip with the tick labels, so its box is cleared first to
  // keep it readable.
  painter.fillRect(box, palette().color(QPalette::Base));
  painter.drawText(box, Qt::AlignCenter, text);
}

QString TimelineView::CursorText() const {
  QString text;
  if (cursorA_) text += "A " + QString::fromStdString(OffsetText(*cursorA_, Origin()));
  if (cursorB_) text += "   B " + QString::fromStdString(OffsetText(*cursorB_, Origin()));
  // The absolute difference, so it does not matter which cursor comes first.
  if (cursorA_ && cursorB_)
    text += "   Δt " + QString::fromStdString(
                           DurationText(std::chrono::nanoseconds(std::abs(*cursorB_ - *cursorA_))));
  // With only B set the text would begin with the spaces meant to part it from A.
  return text.trimmed();
}

void TimelineView::ShowFrame(std::size_t lane, std::size_t frame, bool centre) {
  if (lane >= model_.LaneCount()) return;
  const LaneModel& model = model_.Lane(lane);
  // The store lets old frames go, so an index kept by the caller may no longer be held; the
  // selection then stays as it was.
  if (frame < model.FirstFrame() || frame >= model.FrameCount()) return;
  selected_ = std::pair(lane, frame);
  const Frame f = model.FrameAt(frame);
  const double x0 = XOf(LaneModel::StartOf(f)), x1 = XOf(LaneModel::EndOf(f));
  // The view moves only when the frame lies wholly outside it; a frame partly in sight is selected
  // in place and the listener is not called.
  if (centre && (x1 < kLabelWidth || x0 > width())) {
    follows_ = false;
    left_ =
        (LaneModel::StartOf(f) + LaneModel::EndOf(f)) / 2 - TimeNs(PlotWidth() / 2 * nsPerPixel_);
    Changed();
  }
  update();
}

QString TimelineView::DescribeSend(const LaneModel& lane, std::size_t index) const {
  const SendSteps send = lane.SendAt(index);
  // Sends are numbered from 1 for people, from 0 in the log.
  std::string text = lane.Source().Title() + ", send " + std::to_string(index + 1) + ": " +
                     std::to_string(send.written) + " of " + std::to_string(send.size) +
                     " bytes at " + std::to_string(send.baud) + " baud\n";
  for (std::size_t i = 0; i < kSendStepCount; ++i)
    if (send.at[i])
      text += std::string(SendStepName(SendStep(i))) + " " +
              OffsetText(ToNs(*send.at[i]), Origin()) + "\n";
  if (const auto response = lane.ResponseTo(index))
    text += "reply after " + DurationText(*response);
  else
    text += "no reply seen";
  if (send.echoDiffers) text += "\nthe echo differed";
  return QString::fromStdString(text);
}

QString TimelineView::DescribeAt(QPoint point) const {
  const auto lane = LaneAt(point.y());
  if (!lane || point.x() < kLabelWidth) return {};
  const LaneModel& model = model_.Lane(*lane);
  const TimeNs time = TimeAt(point.x());
  // Three pixels at 1 ms a pixel allow the pointer to miss by 3 ms.
  const auto tolerance = TimeNs(kHitPixels * nsPerPixel_);
  if (point.y() < FramesBand(*lane)->bottom()) {
    const auto frame = model.FrameNear(time, tolerance);
    return frame ? QString::fromStdString(model.DescribeFrame(*frame)) : QString();
  }
  const auto send = model.SendNear(time, tolerance);
  return send ? DescribeSend(model, *send) : QString();
}

void TimelineView::Click(QPoint point, bool shift) {
  const TimeNs time = TimeAt(point.x());
  if (point.x() < kLabelWidth) return;
  if (shift)
    cursorB_ = time;
  else
    cursorA_ = time;
  const auto lane = LaneAt(point.y());
  // With Shift only cursor B moves. A plain click sets cursor A and also selects the frame nearby,
  // if there is one; otherwise the earlier selection stays.
  if (!shift && lane) {
    const auto frame = model_.Lane(*lane).FrameNear(time, TimeNs(kHitPixels * nsPerPixel_));
    if (frame) {
      selected_ = std::pair(*lane, *frame);
      if (OnFrameClicked) OnFrameClicked(*lane, *frame);
    }
  }
  Changed();
}

void TimelineView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressedAt_ = event->position().toPoint();
  dragging_ = false;
  // Dragging computes left_ from this value and the whole distance since the press, so rounding
  // does not add up over many moves.
  leftAtPress_ = left_;
}

void TimelineView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (pressedAt_ && (event->buttons() & Qt::LeftButton)) {
    const int dx = at.x() - pressedAt_->x();
    // Up to 3 pixels of movement still count as a click. Once passed, the drag lasts until the
    // release, even if the pointer comes back to where it started.
    if (std::abs(dx) > 3) dragging_ = true;
    if (dragging_) {
      follows_ = false;
      // The content follows the pointer: 50 pixels to the right at 1 ms each put the left edge 50
      // ms earlier.
      left_ = leftAtPress_ - TimeNs(dx * nsPerPixel_);
      Changed();
    }
    return;
  }
  const QString text = DescribeAt(at);
  // Called with empty text as well, so the listener learns that the pointer has left a frame or
  // send.
  if (OnHover) OnHover(text);
  if (text.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(event->globalPosition().toPoint(), text, this);
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressedAt_) return;
  // The click counts where the button went down, not where it came up a few pixels away.
  if (!dragging_) Click(*pressedAt_, event->modifiers() & Qt::ShiftModifier);
  pressedAt_.reset();
  dragging_ = false;
}

void TimelineView::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 for a usual wheel notch. Finer devices send parts of it: 30 is a quarter step
  // and zooms by 1.25^0.25, about 1.06, so four of them equal one notch.
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return;
  ZoomBy(std::pow(kWheelStep, steps), event->position().x());
  event->accept();
}

bool TimelineView::event(QEvent* event) {
  // + and - zoom, arrows pan, End follows, Home shows all; nothing else takes them.
  if (event->type() == QEvent::ShortcutOverride) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End) {
      // Accepting the override makes Qt send the key on as a normal key press, so keyPressEvent
      // gets it even where a shortcut uses the same key.
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void TimelineView::keyPressEvent(QKeyEvent* event) {
  const double centre = kLabelWidth + PlotWidth() / 2.0;
  switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus is Shift and equals, so this zooms in without Shift too.
    case Qt::Key_Equal:
      // While following, the zoom is taken around the right edge and ZoomBy's Refresh then sets
      // the newest moment back in its place; otherwise the middle of the plot stays still.
      ZoomBy(2, follows_ ? XOf(TimeAt(width())) : centre);
      break;
    case Qt::Key_Minus:
      ZoomBy(0.5, follows_ ? XOf(TimeAt(width())) : centre);
      break;
    case Qt::Key_Left:
      // An eighth of the plot at a time; PanBy also ends following.
      PanBy(-PlotWidth() / 8.0);
      break;
    case Qt::Key_Right:
      PanBy(PlotWidth() / 8.0);
      break;
    case Qt::Key_End:
      SetFollows(true);
      break;
    case Qt::Key_Home:
      ShowAll();
      break;
    default:
      // Other keys go to the base class, which leaves them for the parent widget.
      QWidget::keyPressEvent(event);
  }
}
