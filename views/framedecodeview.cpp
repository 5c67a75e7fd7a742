/*
 * Lists received frames one per row, each with its stamp, decoded text and first bytes in hex, and
 * lets the user select rows and copy them. Rows are decoded when they are painted or copied, not
 * stored. Frame indexes keep counting when old frames are let go, while the scroll bar counts from
 * the first frame still held, so the two are converted at each crossing. A copy runs in two
 * stages: decoders are frozen slice by slice from a timer, then the text is made from a snapshot
 * of the bytes.
 */
#include "views/framedecodeview.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "hextext/hextext.h"
#include "modbus/rtujoined.h"
#include "platform/forms/dialogs.h"
#include "received/framestamp.h"

namespace {

constexpr int kMargin = 2;

QColor KindColor(DecodedLine::Kind kind, const QPalette& palette) {
  switch (kind) {
    case DecodedLine::Kind::Error:
      return QColor(200, 0, 0);
    case DecodedLine::Kind::Exception:
      return QColor(176, 96, 0);
    // Plain rows take the palette's text color and so follow the theme, unlike the fixed colors
    // above.
    case DecodedLine::Kind::Plain:
      break;
  }
  return palette.color(QPalette::Text);
}

}  // namespace

FrameDecodeView::FrameDecodeView(const ReceivedBytes& bytes, Decoder decoder, Freeze freeze,
                                 QWidget* parent)
    : QAbstractScrollArea(parent),
      bytes_(bytes),
      decoder_(std::move(decoder)),
      freeze_(std::move(freeze)) {
  // Each firing freezes one slice, and FreezeSlice starts the timer again while frames remain.
  freezer_.setSingleShot(true);
  connect(&freezer_, &QTimer::timeout, this, [this] { FreezeSlice(); });
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setFocusPolicy(Qt::StrongFocus);
  copyAction_ = new QAction(tr("&Copy"), this);
  copyAction_->setShortcut(QKeySequence::Copy);
  // The shortcut works only while this widget has the focus, which leaves the same keys free for
  // other widgets in the window.
  copyAction_->setShortcutContext(Qt::WidgetShortcut);
  connect(copyAction_, &QAction::triggered, this, [this] { Copy(); });
  selectAllAction_ = new QAction(tr("Select &All"), this);
  selectAllAction_->setShortcut(QKeySequence::SelectAll);
  selectAllAction_->setShortcutContext(Qt::WidgetShortcut);
  connect(selectAllAction_, &QAction::triggered, this, [this] { SelectAll(); });
  addActions({copyAction_, selectAllAction_});
  horizontalScrollBar()->setRange(0, 0);
}

// Counts whole rows, and at least one even when the viewport is smaller than a row.
int FrameDecodeView::VisibleRowCount() const {
  return qMax(1, (viewport()->height() - 2 * kMargin) / qMax(1, fontMetrics().lineSpacing()));
}

size_t FrameDecodeView::FirstRow() const {
  return bytes_.Frames().First() + size_t(verticalScrollBar()->value());
}

void FrameDecodeView::UpdateScrollRange() {
  QScrollBar* bar = verticalScrollBar();
  // Must be read before setRange, which changes the maximum that tells whether the view was
  // following the newest frame.
  const bool atEnd = bar->value() >= bar->maximum();
  // The bar counts from the first frame held: when older frames were let go,
  // a view scrolled back stays on the frames it shows.
  const size_t first = bytes_.Frames().First();
  // After a clear the first index can be lower than before; that counts as nothing dropped.
  const size_t dropped = first >= firstHeld_ ? first - firstHeld_ : 0;
  firstHeld_ = first;
  // If the first frame held moves from 100 to 110 with the bar at 40, the bar goes to 30 and the
  // top row is still frame 140.
  const int value = bar->value() - int(std::min<size_t>(dropped, size_t(bar->value())));
  const size_t rows = FrameCount() - first;
  const int maximum = int(
      std::min<size_t>(INT32_MAX, rows > size_t(VisibleRowCount()) ? rows - VisibleRowCount() : 0));
  bar->setRange(0, maximum);
  bar->setPageStep(VisibleRowCount());
  bar->setValue(atEnd ? maximum : value);
}

void FrameDecodeView::FramesChanged() {
  const size_t first = bytes_.Frames().First();
  // The selection is given up whole as soon as one of its ends is no longer held; it is not cut
  // down to the frames that remain.
  if (anchor_ > FrameCount() || cursor_ > FrameCount() || anchor_ < first || cursor_ < first)
    anchor_ = cursor_ = 0, selected_ = false;
  UpdateScrollRange();
  viewport()->update();
}

FrameDecodeView::~FrameDecodeView() {
  // The copier's callbacks use this view, so a copy still under way has to end with it.
  DropCopy();
}

DecodedLine FrameDecodeView::Decode(const ReceivedBytes& bytes, const Decoder& decoder,
                                    const Frame& frame, size_t index) {
  // A decoder needs no more than a frame's first bytes to say what it is,
  // frames joined on arrival included.
  const std::string head = bytes.Copy(frame.offset, std::min(frame.size, kRtuMaximumJoined + 1));
  return decoder ? decoder(index, head) : DecodedLine{};
}

// Painting, VisibleLines and the clipboard all build their rows here, so the copied text matches
// what is on screen.
QString FrameDecodeView::RowText(const ReceivedBytes& bytes, const Frame& frame,
                                 const DecodedLine& line) {
  std::string hex = HexDump(bytes.Copy(frame.offset, std::min(frame.size, kHexBytes)));
  if (!hex.empty()) hex.pop_back();
  if (frame.size > kHexBytes) hex += " \u2026";
  return QString::fromStdString(FrameStampText(frame) + line.text + "  | " + hex);
}

QString FrameDecodeView::LineOf(size_t index) const {
  const Frame frame = bytes_.Frames().At(index);
  return RowText(bytes_, frame, Decode(bytes_, decoder_, frame, index));
}

QStringList FrameDecodeView::VisibleLines() const {
  QStringList lines;
  const size_t first = FirstRow();
  FrameIndex::Reader reader(bytes_.Frames(), first);
  Frame frame;
  for (size_t i = first; i < first + size_t(VisibleRowCount()) && reader.Next(frame); ++i)
    lines << RowText(bytes_, frame, Decode(bytes_, decoder_, frame, i));
  return lines;
}

void FrameDecodeView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int spacing = fontMetrics().lineSpacing();
  const auto [begin, end] = Selection();
  const size_t first = FirstRow();
  FrameIndex::Reader reader(bytes_.Frames(), first);
  Frame frame;
  int y = kMargin, widest = 0;
  const int x = kMargin - horizontalScrollBar()->value();
  // One row more than VisibleRowCount is drawn, to fill the partly visible space at the bottom.
  for (size_t i = first; i < first + size_t(VisibleRowCount()) + 1 && reader.Next(frame); ++i) {
    const DecodedLine line = Decode(bytes_, decoder_, frame, i);
    const QString text = RowText(bytes_, frame, line);
    const QRect row(0, y, viewport()->width(), spacing);
    const bool selected = i >= begin && i < end;
    if (selected) painter.fillRect(row, palette().color(QPalette::Highlight));
    painter.setPen(selected ? palette().color(QPalette::HighlightedText)
                            : KindColor(line.kind, palette()));
    painter.drawText(QPoint(x, y + fontMetrics().ascent()), text);
    widest = qMax(widest, fontMetrics().horizontalAdvance(text));
    y += spacing;
  }
  // The rows in sight decide how far the view scrolls sideways.
  const int range = qMax(0, widest + 2 * kMargin - viewport()->width());
  // The range only grows here, so the bar does not jump back when a wide row scrolls out of sight.
  if (range > horizontalScrollBar()->maximum()) horizontalScrollBar()->setRange(0, range);
  horizontalScrollBar()->setPageStep(viewport()->width());
}

void FrameDecodeView::scrollContentsBy(int, int) {
  viewport()->update();
}

void FrameDecodeView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRange();
}

// Positions above the first row give the top row, and positions below the last frame give the last
// frame, so a drag may leave the viewport.
size_t FrameDecodeView::RowAt(int y) const {
  const int row = qMax(0, (y - kMargin) / qMax(1, fontMetrics().lineSpacing()));
  return std::min(FirstRow() + size_t(row), FrameCount() ? FrameCount() - 1 : 0);
}

void FrameDecodeView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || FrameCount() == 0) return;
  const size_t row = RowAt(int(event->position().y()));
  // Shift extends from the anchor of the existing selection; without a selection it acts as a
  // plain click.
  if (event->modifiers() & Qt::ShiftModifier && selected_)
    Select(anchor_, row);
  else
    Select(row, row);
}

void FrameDecodeView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !selected_) return;
  Select(anchor_, RowAt(int(event->position().y())));
}

void FrameDecodeView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu::exec(actions(), event->globalPos(), nullptr, this);
}

std::pair<size_t, size_t> FrameDecodeView::Selection() const {
  if (!selected_) return {0, 0};
  // Both ends are included in the selection, hence the + 1: anchor 7 and cursor 4 give [4, 8).
  return {std::min(anchor_, cursor_), std::max(anchor_, cursor_) + 1};
}

void FrameDecodeView::Select(size_t anchor, size_t cursor) {
  anchor_ = anchor;
  cursor_ = cursor;
  selected_ = FrameCount() > 0;
  viewport()->update();
  emit SelectionChanged();
}

// Leaves the view alone when the frame is already in sight, otherwise puts it about mid-view: with
// 20 rows visible, frame 500 gets frame 490 as the top row, as far as the scroll range allows.
void FrameDecodeView::Reveal(size_t frame) {
  const size_t first = FirstRow(), held = bytes_.Frames().First();
  const size_t visible = size_t(VisibleRowCount());
  if (frame >= first && frame < first + visible) return;
  const size_t top = qMax(held, frame - qMin(frame, visible / 2));
  verticalScrollBar()->setValue(int(top - held));
}

void FrameDecodeView::SelectAll() {
  if (FrameCount() > bytes_.Frames().First()) Select(bytes_.Frames().First(), FrameCount() - 1);
}

void FrameDecodeView::Copy() {
  const auto [begin, end] = Selection();
  if (begin == end) return;
  DropCopy();
  copyBegin_ = copyEnd_ = begin;
  frozen_.clear();
  // Has to precede FreezeSlice, which may fail at once and then switches the state off again
  // through FailCopy.
  SetCopying(true);
  copyTarget_ = end;
  FreezeSlice();
}

// Freezes the decoder for the next kFreezeFrames frames at most, then returns to the event loop so
// the window stays responsive during a huge selection. Were kFreezeFrames 1000, frames [0, 2500)
// would take three slices, ending at 1000, 2000 and 2500. Without a freeze function, the view's
// own decoder serves each slice.
void FrameDecodeView::FreezeSlice() {
  const size_t end = copyTarget_;
  const size_t next = std::min(end, copyEnd_ + kFreezeFrames);
  try {
    frozen_.push_back({next, freeze_ ? freeze_(copyEnd_, next) : decoder_});
  } catch (const std::bad_alloc&) {
    FailCopy(end - copyBegin_);
    return;
  }
  copyEnd_ = next;
  if (copyEnd_ < end)
    freezer_.start(0);
  else
    StartCopier();
}

void FrameDecodeView::StartCopier() {
  // The clear count is taken together with the snapshot, so the finished text can be matched
  // against it.
  const size_t begin = copyBegin_, end = copyEnd_, clears = bytes_.Clears();
  copier_.Start(
      this,
      [begin, end, bytes = bytes_.Snapshot(), frozen = std::move(frozen_)](std::stop_token stop) {
        QByteArray utf8;
        FrameIndex::Reader reader(bytes.Frames(), begin);
        Frame frame;
        size_t piece = 0;
        // If the snapshot no longer holds begin, numbering starts at its first frame: begin 100
        // and first frame 120 give i = 120.
        for (size_t i = std::max(begin, bytes.Frames().First()); i < end && reader.Next(frame);
             ++i) {
          if (stop.stop_requested()) break;
          // A slice's end is exclusive, so frame 1000 moves on from a slice ending at 1000.
          // Several slices may be passed at once when the first frames are gone.
          while (i >= frozen[piece].end)
            ++piece;
          utf8 += RowText(bytes, frame, Decode(bytes, frozen[piece].decoder, frame, i)).toUtf8();
          utf8 += '\n';
        }
        return utf8;
      },
      [this, clears](const QByteArray& utf8) {
        SetCopying(false);
        if (clears == bytes_.Clears()) PutOnClipboard(utf8);  // else cleared while it was made
      },
      [this, rows = end - begin] { FailCopy(rows); });
  // The vector was moved from, which leaves its contents unspecified; clearing makes it empty for
  // the next copy.
  frozen_.clear();
}

// Ends a copy in either stage. Stopping the timer matters as much as dropping the job, or a
// waiting slice would carry the old copy on.
void FrameDecodeView::DropCopy() {
  copier_.Drop();
  freezer_.stop();
  frozen_.clear();
  SetCopying(false);
}

// Reached from both stages: when freezing a slice runs out of memory and when the copier reports
// failure. The state is reset before the box opens, so the copy already counts as ended by then.
void FrameDecodeView::FailCopy(size_t rows) {
  freezer_.stop();
  frozen_.clear();
  SetCopying(false);
  MessageDlg("Copy: the " + std::to_string(rows) +
                 " rows selected are too many to copy, their text needs more memory than is "
                 "free. Nothing was copied.",
             mtError, {mbOK});
}

void FrameDecodeView::SetCopying(bool copying) {
  // DropCopy comes here even when no copy runs; this check keeps the signal to real changes.
  if (copying == copying_) return;
  copying_ = copying;
  viewport()->setCursor(copying ? Qt::BusyCursor : Qt::ArrowCursor);
  emit CopyingChanged(copying);
}
