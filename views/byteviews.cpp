/*
 * Shows received bytes as rows of text or hex, with selection and copying. ByteView does the
 * scrolling, painting and mouse work, while its subclasses decide what a row is through
 * TakeNewBytes, RowAt and WidestRow. Positions are kept as byte offsets, not rows, so a selection
 * survives a new row layout. When bytes arrive, BytesChanged updates the row index, then the
 * scroll ranges, then repaints from the first changed row. Code that changes the ranges reads
 * FollowsNewest beforehand, as a grown range makes a view at its end look scrolled back.
 */
#include "views/byteviews.h"

#include "platform/serial/threadpriority.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QtMath>

#include "hextext/hextext.h"
#include "platform/forms/dialogs.h"
#include "received/framestamp.h"
#include "views/quietscrollbar.h"
#include "views/selectiontext.h"

namespace {

constexpr int kMargin = 2;
// Time, gap and their blanks: "hh:mm:ss.mmm +   12.345 ms ".
const int kStampColumns = int(FrameStampText(Frame{}).size());

// Bytes from 0x80 up count as word bytes, so a word with UTF-8 or accented letters stays whole.
// Setting bit 0x20 folds case: "A", 0x41, is tested as 0x61.
bool IsWordByte(char byte) {
  const auto b = static_cast<unsigned char>(byte);
  return b >= 0x80 || b == '_' || (b >= '0' && b <= '9') ||
         ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
}

}  // namespace

ByteView::ByteView(const ReceivedBytes& bytes, QWidget* parent)
    : QAbstractScrollArea(parent), bytes_(bytes) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setVerticalScrollBar(new QuietScrollBar(Qt::Vertical, this));
  setHorizontalScrollBar(new QuietScrollBar(Qt::Horizontal, this));
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::ClickFocus);
  viewport()->setAutoFillBackground(true);
  viewport()->setCursor(Qt::IBeamCursor);

  copyAction_ = new QAction(tr("&Copy"), this);
  copyAction_->setShortcut(QKeySequence::Copy);
  // Limited to this view and its children: with a window-wide shortcut, two views in one window
  // would both claim the same keys.
  copyAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  copyAction_->setEnabled(false);
  connect(copyAction_, &QAction::triggered, this, &ByteView::Copy);
  selectAllAction_ = new QAction(tr("Select &All"), this);
  selectAllAction_->setShortcut(QKeySequence::SelectAll);
  selectAllAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(selectAllAction_, &QAction::triggered, this, &ByteView::SelectAll);
  addAction(copyAction_);
  addAction(selectAllAction_);
}

ByteView::~ByteView() {
  // A result already posted to this view is discarded by Qt once the object is gone.
  copier_ = {};  // stops a copy being made and waits for it
}

qreal ByteView::CharWidth() const {
  // Fractional: a row is drawn as one text, whose glyphs advance by this.
  return qMax<qreal>(1, QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0')));
}

// A viewport 804 pixels wide with characters of 8 gives (804 - 4) / 8 = 100 columns. A tiny one
// still gives 1, so callers need not handle zero.
int ByteView::TextColumns() const {
  return qMax(1, int((viewport()->width() - 2 * kMargin) / CharWidth()));
}

int ByteView::PrefixColumns() const {
  return settings_.ShowsStamps() ? kStampColumns : 0;
}

// Counts whole rows; painting adds one for the row cut off at the bottom.
int ByteView::VisibleRowCount() const {
  return qMax(1, (viewport()->height() - 2 * kMargin) / qMax(1, fontMetrics().lineSpacing()));
}

bool ByteView::FollowsNewest() const {
  return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void ByteView::SetSettings(const ViewSettings& settings) {
  if (settings == settings_) return;
  const bool follow = FollowsNewest();
  settings_ = settings;
  Reindex();
  UpdateScrollRanges(follow);
  viewport()->update();
}

// rowsBefore_ is set along with the index, as BytesChanged compares against it to find the rows to
// repaint.
void ByteView::Reindex() {
  TakeNewBytes();
  rowsBefore_ = RowCount();
}

void ByteView::IndexReplaced() {
  const bool follow = FollowsNewest();
  Reindex();
  UpdateScrollRanges(follow);
  viewport()->update();
}

void ByteView::BytesChanged() {
  // While the mouse selects, new bytes do not scroll the text away from under the pointer.
  const bool follow = FollowsNewest() && !selecting_;
  // The size is tested too: a selection reaching past the end belongs to bytes that are no longer
  // there.
  const bool cleared = bytes_.Clears() != clearsSeen_ || bytes_.Size() < qMax(anchor_, cursor_);
  if (cleared) {
    anchor_ = cursor_ = 0;
    clearsSeen_ = bytes_.Clears();
    DropCopy();
  }
  // This and the scroll position have to be read before TakeNewBytes, which may drop rows from the
  // index.
  const size_t droppedBefore = RowsDropped();
  const int top = verticalScrollBar()->value();
  TakeNewBytes();
  // Rows of dropped bytes left the top: the rows in sight stay in place.
  const size_t dropped = RowsDropped() - qMin(droppedBefore, RowsDropped());
  // Offsets of dropped bytes move up to the oldest byte still held, so a selection shrinks from
  // its start and may become empty.
  anchor_ = qMax(anchor_, bytes_.Begin());
  cursor_ = qMax(cursor_, bytes_.Begin());
  const size_t rows = RowCount();
  // The newest row before may have grown; rows above it are as they were.
  const size_t firstChanged = cleared || dropped || rows < rowsBefore_ ? 0 : rowsBefore_ - 1;
  rowsBefore_ = rows;
  UpdateScrollRanges(follow);
  // With row 50 at the top and 8 rows dropped, the bar goes to 42, which shows the same text; it
  // stops at 0 once the rows in sight are themselves dropped.
  if (dropped && !follow)
    verticalScrollBar()->setValue(int(qMax<qint64>(0, qint64(top) - qint64(dropped))));
  UpdateRows(firstChanged);
  copyAction_->setEnabled(anchor_ != cursor_);
}

void ByteView::UpdateRows(size_t firstRow) {
  if (!isVisible()) return;
  const size_t top = size_t(verticalScrollBar()->value());
  const int spacing = fontMetrics().lineSpacing();
  // A change at or above the top row touches the whole viewport.
  if (firstRow <= top) {
    viewport()->update();
    return;
  }
  const size_t below = firstRow - top;
  // The extra row is the one partly in sight at the bottom.
  if (below > size_t(VisibleRowCount()) + 1) return;  // out of sight
  const int y = kMargin + int(below) * spacing;
  viewport()->update(0, y, viewport()->width(), viewport()->height() - y);
}

void ByteView::UpdateScrollRanges(bool keepAtEnd) {
  // From the widest row of all, not of those in sight, so that the range
  // does not change as rows scroll by. Showing or hiding a bar resizes the
  // viewport, which sets the ranges again: the horizontal bar goes first,
  // as it takes rows from the page, and the newest row is followed to the
  // vertical bar's range as it is in the end.
  const int columns = TextColumns();
  horizontalScrollBar()->setPageStep(columns);
  SetScrollRange(Qt::Horizontal, qMax(0, WidestRow() - columns));
  const int page = VisibleRowCount();
  const size_t rows = RowCount();
  verticalScrollBar()->setPageStep(page);
  // 1000 rows on a page of 40 give a maximum of 960. The comparison comes before the subtraction
  // because the counts are unsigned: fewer rows than a page would wrap round. The cap is there
  // because a scroll bar counts in int.
  SetScrollRange(Qt::Vertical,
                 static_cast<int>(qMin<size_t>(rows > size_t(page) ? rows - page : 0, INT_MAX)));
  if (keepAtEnd) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ByteView::SetScrollRange(Qt::Orientation orientation, int maximum) {
  QScrollBar* bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
  {
    // Told of a new range, the scroll area lays its bars out again and
    // raises them, which repaints the whole view while both bars show;
    // whether the bar shows is decided here instead.
    const QSignalBlocker quiet(bar);
    bar->setRange(0, maximum);
  }
  const auto policy = maximum > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  // Set only when it differs: a new policy can resize the viewport, and resizeEvent comes back
  // here through UpdateScrollRanges. The second time round the policy matches, which ends the
  // recursion.
  if (orientation == Qt::Vertical && verticalScrollBarPolicy() != policy)
    setVerticalScrollBarPolicy(policy);
  if (orientation == Qt::Horizontal && horizontalScrollBarPolicy() != policy)
    setHorizontalScrollBarPolicy(policy);
}

// Row heights are whole pixels, so a vertical move can shift what is already painted and leave
// just the uncovered strip to paintEvent.
void ByteView::scrollContentsBy(int dx, int dy) {
  // Columns are not whole pixels wide: a sideways move repaints.
  if (dx != 0)
    viewport()->update();
  else
    viewport()->scroll(0, dy * fontMetrics().lineSpacing());
}

QStringList ByteView::VisibleLines() const {
  QStringList lines;
  if (bytes_.Size() == 0) return lines;
  const size_t first = static_cast<size_t>(verticalScrollBar()->value());
  const size_t end = qMin(RowCount(), first + static_cast<size_t>(VisibleRowCount()) + 1);
  for (size_t row = first; row < end; ++row) {
    const Row r = RowAt(row);
    lines << r.prefix + r.text;
  }
  return lines;
}

void ByteView::paintEvent(QPaintEvent* event) {
  if (bytes_.Size() == 0) return;
  QPainter painter(viewport());
  const int spacing = fontMetrics().lineSpacing();
  const size_t first = static_cast<size_t>(verticalScrollBar()->value());
  const size_t end = qMin(RowCount(), first + static_cast<size_t>(VisibleRowCount()) + 1);
  const QRect dirty = event->rect();
  for (size_t row = first; row < end; ++row) {
    const int top = kMargin + int(row - first) * spacing;
    // Rows go downwards, so none after this one can touch the area to repaint.
    if (top > dirty.bottom()) break;
    // Decided before RowAt, which has to copy and convert the row's bytes.
    if (top + spacing <= dirty.top()) continue;
    PaintRow(painter, RowAt(row), top);
  }
}

// Draws the row in up to three pieces: before, in and after the selection. Each piece starts at
// its column times the character width, so the pieces line up as one text.
void ByteView::PaintRow(QPainter& painter, const Row& row, int top) const {
  const qreal charWidth = CharWidth();
  const qreal x0 = kMargin - horizontalScrollBar()->value() * charWidth;
  const int baseline = top + fontMetrics().ascent();
  if (!row.prefix.isEmpty()) {
    painter.setPen(palette().color(QPalette::PlaceholderText));
    PaintText(painter, QPointF(x0, baseline), row.prefix);
  }
  const qreal textX = x0 + qreal(row.prefix.size()) * charWidth;
  const auto [selBegin, selEnd] = Selection();
  qsizetype from = 0, to = 0;  // the selected characters
  if (selBegin < selEnd && selBegin < row.end && selEnd > row.begin) {
    // Starts past the last character, so that qMin finds the first selected one.
    from = row.text.size();
    for (qsizetype i = 0; i < row.text.size(); ++i) {
      const size_t byte = row.begin + row.byteOf[size_t(i)];
      if (byte >= selBegin && byte < selEnd) {
        from = qMin(from, i);
        to = i + 1;
      }
    }
    // The selection can touch the row without holding the first byte of a character, as when it
    // covers just the middle of a UTF-8 sequence. Then both ends go to the row's end, and the
    // first piece draws the whole row unselected.
    if (to < from) to = from;
  }
  // Painted first, so that the text and the selection's box lie on top of it.
  if (bytes_.AnyOwnEcho(row.begin, row.end)) PaintOwnEcho(painter, row, textX, top);
  painter.setPen(palette().color(QPalette::Text));
  PaintText(painter, QPointF(textX, baseline), row.text.left(from));
  if (to > from) {
    const QRectF box(textX + qreal(from) * charWidth, top, qreal(to - from) * charWidth,
                     fontMetrics().lineSpacing());
    painter.fillRect(box, palette().color(QPalette::Highlight));
    painter.setPen(palette().color(QPalette::HighlightedText));
    PaintText(painter, QPointF(box.x(), baseline), row.text.mid(from, to - from));
    painter.setPen(palette().color(QPalette::Text));
  }
  PaintText(painter, QPointF(textX + qreal(to) * charWidth, baseline), row.text.mid(to));
}

void ByteView::PaintText(QPainter& painter, QPointF at, const QString& text) const {
  // Where the glyph cache does not draw the text, the painter does.
  if (!glyphs_.Draw(painter, at, text, font(), CharWidth())) painter.drawText(at, text);
}

// Behind the characters of the link's own echo, a colour of its own.
void ByteView::PaintOwnEcho(QPainter& painter, const Row& row, qreal textX, int top) const {
  const qreal charWidth = CharWidth();
  const QColor echo(255, 226, 150);
  for (qsizetype i = 0; i < row.text.size();) {
    const auto isEcho = [&](qsizetype at) {
      return at < row.text.size() && bytes_.OwnEcho(row.begin + row.byteOf[size_t(at)]);
    };
    if (!isEcho(i)) {
      ++i;
      continue;
    }
    qsizetype end = i + 1;
    // Neighbouring echo characters share one rectangle; in the hex view the blank after a byte
    // maps to that byte, so the colour runs through it.
    while (isEcho(end))
      ++end;
    painter.fillRect(QRectF(textX + qreal(i) * charWidth, top, qreal(end - i) * charWidth,
                            fontMetrics().lineSpacing()),
                     echo);
    i = end;
  }
}

void ByteView::resizeEvent(QResizeEvent* event) {
  const bool follow = FollowsNewest();
  QAbstractScrollArea::resizeEvent(event);
  // The hex view fits its bytes per row to the width, so a resize can change which bytes each row
  // holds.
  Reindex();
  UpdateScrollRanges(follow);
}

size_t ByteView::OffsetAt(QPoint position) const {
  const int spacing = qMax(1, fontMetrics().lineSpacing());
  // A point above the first row counts as in it, which a drag past the top relies on.
  const long long rowInSight = (qMax(0, position.y() - kMargin)) / spacing;
  const size_t row = size_t(verticalScrollBar()->value()) + size_t(rowInSight);
  // Below the last row is the end of the bytes, so a drag down there selects to the end.
  if (row >= RowCount()) return bytes_.Size();
  const Row r = RowAt(row);
  // Adding 0.5 picks the nearest gap between characters: with a width of 8, 13 pixels in gives
  // 2.125, so column 2. The prefix's columns are taken off, and a click on the prefix comes out
  // negative, which CaretAt turns into the row's start.
  const int column = qFloor((position.x() - kMargin) / CharWidth() + 0.5) +
                     horizontalScrollBar()->value() - int(r.prefix.size());
  return r.begin + CaretAt(r, column);
}

size_t ByteView::CaretAt(const Row& row, int column) const {
  if (column <= 0) return 0;
  // Past the text is the row's end, taking in bytes that have no character of their own in the
  // row.
  if (column >= row.text.size()) return row.end - row.begin;
  return row.byteOf[size_t(column)];
}

std::pair<size_t, size_t> ByteView::Selection() const {
  // Held to the bytes present at the time of the call, since the stored offsets are brought up to
  // date only in BytesChanged and Select.
  const auto held = [this](size_t offset) { return qBound(bytes_.Begin(), offset, bytes_.Size()); };
  return {held(qMin(anchor_, cursor_)), held(qMax(anchor_, cursor_))};
}

// The anchor is where the selection began and the cursor where it is now; they may be in either
// order, and Selection sorts them.
void ByteView::Select(size_t anchor, size_t cursor) {
  anchor_ = qBound(bytes_.Begin(), anchor, bytes_.Size());
  cursor_ = qBound(bytes_.Begin(), cursor, bytes_.Size());
  copyAction_->setEnabled(anchor_ != cursor_);
  viewport()->update();
  emit SelectionChanged();
}

void ByteView::Reveal(size_t offset) {
  const size_t rows = RowCount();
  if (rows == 0) return;
  // Rows start at growing offsets: the last that starts at or before offset.
  size_t low = 0, high = rows - 1;
  while (low < high) {
    // Rounded up on purpose: with low 4 and high 5, rounding down would pick 4 again and low =
    // middle would never move on.
    const size_t middle = low + (high - low + 1) / 2;
    if (RowAt(middle).begin <= offset)
      low = middle;
    else
      high = middle - 1;
  }
  QScrollBar* bar = verticalScrollBar();
  const int visible = VisibleRowCount();
  // A row already in sight does not move the view. Otherwise it goes to about the middle: row 100
  // with 40 visible sets the bar to 80, and row 10 sets it to 0.
  if (qint64(low) < bar->value() || qint64(low) >= qint64(bar->value()) + visible)
    bar->setValue(int(low - qMin(low, size_t(visible / 2))));
}

void ByteView::SelectAll() {
  Select(bytes_.Begin(), bytes_.Size());
}

QByteArray ByteView::SelectionText() const {
  const auto [begin, end] = Selection();
  // Runs on the calling thread; the empty stop token never asks it to stop.
  return ClipboardTextMaker()(bytes_, begin, end, settings_, {});
}

// The worker gets a snapshot, the offsets, the settings and a plain function, so it does not touch
// the view while bytes keep arriving. The view's state changes only in the two callbacks, on its
// own thread.
void ByteView::Copy() {
  const auto [begin, end] = Selection();
  if (begin == end) return;
  // Compared again when the text is ready, as a Clear in between makes the copy stale.
  const size_t clears = bytes_.Clears();
  SetCopying(true);
  copier_.Start(
      this,
      [begin, end, make = ClipboardTextMaker(), bytes = bytes_.Snapshot(), settings = settings_](
          std::stop_token stop) { return make(bytes, begin, end, settings, stop); },
      [this, clears](const QByteArray& utf8) {
        SetCopying(false);
        if (clears == bytes_.Clears()) PutOnClipboard(utf8);  // else cleared while it was made
      },
      [this, size = end - begin] {
        SetCopying(false);
        MessageDlg(CopyTooLargeText(size), mtError, {mbOK});
      });
}

void ByteView::DropCopy() {
  copier_.Drop();
  // A dropped copy calls neither callback, so the busy state has to be ended here.
  SetCopying(false);
}

std::string CopyTooLargeText(size_t bytes) {
  return "Copy: the selection of " + std::to_string(bytes) +
         " bytes is too large to copy, its text needs more memory than is free. Nothing was "
         "copied.";
}

void ByteView::SetCopying(bool copying) {
  if (copying == copying_) return;
  copying_ = copying;
  viewport()->setCursor(copying ? Qt::BusyCursor : Qt::IBeamCursor);
  emit CopyingChanged(copying);
}

std::pair<size_t, size_t> ByteView::WordAt(size_t offset) const {
  // One byte is the word unless a subclass knows better; the hex view keeps this.
  return {offset, qMin(offset + 1, bytes_.Size())};
}

void ByteView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const size_t offset = OffsetAt(event->position().toPoint());
  // With Shift the old anchor stays and the selection stretches to the click; a plain click sets
  // both ends to one place, which empties it.
  if (event->modifiers() & Qt::ShiftModifier)
    Select(anchor_, offset);
  else
    Select(offset, offset);
  selecting_ = true;
}

void ByteView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_) return;
  const QPoint at = event->position().toPoint();
  // Past the top or the bottom, the view scrolls a row at a time.
  if (at.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (at.y() > viewport()->height())
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // Comes after the scrolling step, so that the offset belongs to the row now under the pointer.
  Select(anchor_, OffsetAt(at));
}

void ByteView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !selecting_) return;
  // Takes in the place of the release before the drag ends.
  mouseMoveEvent(event);
  selecting_ = false;
}

void ByteView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The byte under the pointer, not the caret nearest to it.
  const QPoint at = event->position().toPoint() - QPoint(qRound(CharWidth() / 2), 0);
  // Half a character to the left undoes the rounding in OffsetAt, which would give the next byte
  // for a click on a character's right half.
  const size_t offset = OffsetAt(at);
  if (offset >= bytes_.Size()) return;
  const auto [begin, end] = WordAt(offset);
  Select(begin, end);
  // Moving on with the button held stretches the selection from the word's start.
  selecting_ = true;
}

void ByteView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addActions(actions());
  menu.exec(event->globalPos());
}

// Text view

ByteTextView::ByteTextView(const ReceivedBytes& bytes, QWidget* parent) : ByteView(bytes, parent) {
  // Called here and not in ByteView's constructor, where the virtual TakeNewBytes would not yet
  // reach this class.
  Reindex();
}

QString ByteTextView::Display(const std::string& bytes) {
  return DecodeBytes(bytes, TextEncoding::Latin1, false).text;
}

void ByteTextView::TakeNewBytes() {
  const TextLineIndex::Options wanted{Settings().frames, Settings().encoding == TextEncoding::Utf8};
  if (wanted != index_.GetOptions()) {
    // A small buffer is indexed again on the spot. For a large one a worker does it, and the old
    // index stays in use and keeps growing until the new one is ready. A rebuild already running
    // for the same options is left to finish.
    if (Bytes().Size() - Bytes().Begin() <= kForegroundReindexBytes) {
      StopReindex();
      index_.SetOptions(wanted);
    } else if (!reindexing_ || wanted != reindexFor_) {
      StartReindex(wanted);
    }
  } else if (reindexing_) {
    StopReindex();  // the settings went back
  }
  index_.Update(Bytes());
}

void ByteTextView::StartReindex(TextLineIndex::Options options) {
  StopReindex();
  reindexing_ = true;
  reindexFor_ = options;
  reindexer_ = std::jthread([this, ticket = reindexTicket_, options, clears = Bytes().Clears(),
                             bytes = Bytes().Snapshot()](std::stop_token stop) {
    LowerCallingThreadForLongWork();
    // Shared, so that the posted lambda, whose own captures are const, can still move the index
    // out.
    auto built = std::make_shared<TextLineIndex>();
    built->SetOptions(options);
    built->Update(bytes, stop);
    if (stop.stop_requested()) return;
    QMetaObject::invokeMethod(
        this, [this, ticket, clears, built] { FinishReindex(ticket, clears, std::move(*built)); },
        Qt::QueuedConnection);
  });
}

void ByteTextView::StopReindex() {
  // Makes a FinishReindex that is already posted return without effect.
  ++reindexTicket_;
  reindexer_ = {};  // stops it within a megabyte and waits for it
  reindexing_ = false;
}

void ByteTextView::FinishReindex(uint64_t ticket, size_t clears, TextLineIndex&& built) {
  if (ticket != reindexTicket_) return;  // dropped
  reindexing_ = false;
  if (clears == Bytes().Clears()) index_ = std::move(built);
  IndexReplaced();  // takes in what came meanwhile, or starts anew after a Clear
}

int ByteTextView::WidestRow() const {
  // Half of INT_MAX leaves room to add the prefix without overflow.
  return PrefixColumns() + int(qMin<size_t>(index_.LongestLine(), INT_MAX / 2));
}

ByteView::Row ByteTextView::RowAt(size_t line) const {
  // Rows count from the oldest line held, lines in the index from its own numbering; FirstLine is
  // the distance between the two.
  const TextLineIndex::Range range = index_.Line(Bytes(), index_.FirstLine() + line);
  // A sequence cut off is left out only in a row that reaches the end of the bytes, as more can
  // still arrive there.
  DecodedText decoded = DecodeBytes(Bytes().Copy(range.begin, range.end - range.begin),
                                    Settings().encoding, range.end == Bytes().Size());
  Row row;
  row.text = std::move(decoded.text);
  row.byteOf = std::move(decoded.byteOf);
  row.begin = range.begin;
  row.end = range.end;
  if (Settings().ShowsStamps()) {
    const FrameIndex& frames = Bytes().Frames();
    // An empty last line begins at the end of the bytes, where there is no frame to look up. A
    // line that begins inside a frame gets blanks, so the text stays aligned.
    const bool startsFrame = range.begin < Bytes().Size() &&
                             frames.At(frames.FrameOf(range.begin)).offset == range.begin;
    row.prefix =
        startsFrame ? QString::fromStdString(FrameStampText(frames.At(frames.FrameOf(range.begin))))
                    : QString(PrefixColumns(), QLatin1Char(' '));
  }
  return row;
}

std::pair<size_t, size_t> ByteTextView::WordAt(size_t offset) const {
  if (!IsWordByte(Bytes().At(offset))) return ByteView::WordAt(offset);
  size_t begin = offset, end = offset + 1;
  // Bounds the search in each direction, so a double click in a huge run without breaks stays
  // quick.
  const size_t reach = 4 * TextLineIndex::kWrapColumn;
  while (begin > Bytes().Begin() && offset - begin < reach && IsWordByte(Bytes().At(begin - 1)))
    --begin;
  while (end < Bytes().Size() && end - offset < reach && IsWordByte(Bytes().At(end)))
    ++end;
  return {begin, end};
}

ByteView::ClipboardText ByteTextView::ClipboardTextMaker() const {
  return &TextSelectionText;
}

// Hex view

ByteHexView::ByteHexView(const ReceivedBytes& bytes, QWidget* parent) : ByteView(bytes, parent) {
  Reindex();
}

size_t ByteHexView::BytesPerRow() const {
  // The width as if the vertical bar were shown, so that the bar coming or
  // going never changes the rows (which could make it come and go again).
  const int bar =
      verticalScrollBar()->isVisibleTo(this) ? 0 : verticalScrollBar()->sizeHint().width();
  const int columns =
      int((viewport()->width() - bar - 2 * kMargin) / CharWidth()) - PrefixColumns();
  // A byte takes three columns, two digits and a blank: 80 columns hold 26 bytes. One byte is the
  // least, however narrow the view.
  return static_cast<size_t>(qMax(1, columns / 3));
}

void ByteHexView::TakeNewBytes() {
  // Configured on each call, as the width, the stamps or the frames setting may have changed since
  // the last.
  rows_.Configure(BytesPerRow(), Settings().frames);
  rows_.Update(Bytes());
}

int ByteHexView::WidestRow() const {
  // The width of a full row, even while no row is full, so the range does not depend on how many
  // bytes there are.
  return PrefixColumns() + 3 * int(BytesPerRow());
}

ByteView::Row ByteHexView::RowAt(size_t line) const {
  const HexRowIndex::Range range = rows_.Row(Bytes(), rows_.FirstRow() + line);
  Row row;
  row.text = QString::fromLatin1(HexDump(Bytes().Copy(range.begin, range.end - range.begin)));
  row.byteOf.resize(size_t(row.text.size()));
  for (size_t i = 0; i < row.byteOf.size(); ++i)
    row.byteOf[i] = uint32_t(i / 3);
  row.begin = range.begin;
  row.end = range.end;
  if (Settings().ShowsStamps()) {
    const FrameIndex& frames = Bytes().Frames();
    row.prefix =
        range.startsFrame
            ? QString::fromStdString(FrameStampText(frames.At(frames.FrameOf(range.begin))))
            : QString(PrefixColumns(), QLatin1Char(' '));
  }
  return row;
}

size_t ByteHexView::CaretAt(const Row& row, int column) const {
  // Columns 0 and 1 give the caret before the first byte, 2 to 4 the one after it, so the blank
  // between two bytes counts as the gap. The bound keeps a click left of the row or past its last
  // byte inside it.
  return size_t(qBound(0, (column + 1) / 3, int(row.end - row.begin)));
}

ByteView::ClipboardText ByteHexView::ClipboardTextMaker() const {
  return &HexSelectionText;
}
