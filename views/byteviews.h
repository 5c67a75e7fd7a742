#pragma once
// The two views of a terminal window over the same received bytes: text and
// hex dump. Both render only the rows in sight, so appending costs in
// proportion to the new bytes; both follow the newest data unless the user
// has scrolled back or is selecting. With frames, each frame starts a row,
// prefixed with its time and gap when timestamps are on. The user selects
// bytes with the mouse (drag, shift-click, double-click a word) or Select All
// and copies them (Ctrl+C, context menu); a selection is a byte range, so it
// holds while data arrives. Past the history limit the oldest bytes leave
// both views (the window drops them from the store); the rows in sight and
// the rest of the selection stay.

#include <QAbstractScrollArea>
#include <stop_token>
#include <thread>

#include "received/receivedbytes.h"
#include "views/backgroundcopy.h"
#include "views/fixedpitchtext.h"
#include "views/hexrows.h"
#include "views/textlines.h"
#include "views/viewsettings.h"

class QAction;

// What the box says when the text of a selection of `bytes` bytes could not be made.
std::string CopyTooLargeText(size_t bytes);

class ByteView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit ByteView(const ReceivedBytes& bytes, QWidget* parent = nullptr);
  ~ByteView() override;
  // The bytes grew or were cleared.
  void BytesChanged();
  void SetSettings(const ViewSettings& settings);
  const ViewSettings& Settings() const { return settings_; }
  // The rows in sight, top to bottom, prefix and text (what paintEvent draws).
  QStringList VisibleLines() const;
  bool FollowsNewest() const;

  // The selected bytes [begin, end); empty when begin == end.
  std::pair<size_t, size_t> Selection() const;
  void Select(size_t anchor, size_t cursor);
  void SelectAll();
  // Scrolls the row that holds the byte at offset into sight, when it is not.
  void Reveal(size_t offset);
  // The selection as the clipboard gets it (UTF-8).
  QByteArray SelectionText() const;
  // Puts the selection on the clipboard; nothing when none. The text is made
  // on another thread from a snapshot of the bytes, and the clipboard gets it
  // when done: a huge selection never blocks the window. A newer Copy or a
  // Clear drops a copy still being made, and so does closing the view. A
  // text too large for the memory left is not made: a box says so
  // (CopyTooLargeText) and the clipboard keeps what it had.
  void Copy();
  bool IsCopying() const { return copying_; }
  QAction* CopyAction() const { return copyAction_; }
  QAction* SelectAllAction() const { return selectAllAction_; }

 signals:
  // A copy began making its text, or ended: its text is on the clipboard, or
  // it was dropped.
  void CopyingChanged(bool copying);
  // The user or Select changed the selection.
  void SelectionChanged();

 protected:
  // Makes the clipboard text of bytes [begin, end) as a view shows them.
  using ClipboardText = QByteArray (*)(const ReceivedBytes&, size_t, size_t, const ViewSettings&,
                                       std::stop_token);
  virtual ClipboardText ClipboardTextMaker() const = 0;
  // One row as shown: `text` holds the characters of bytes [begin, end), and
  // byteOf[i] the offset (from begin) of the byte character i came from.
  struct Row {
    QString prefix;
    QString text;
    std::vector<uint32_t> byteOf;
    size_t begin = 0, end = 0;
  };
  // Rows held, the first of them row 0.
  virtual size_t RowCount() const = 0;
  void PaintOwnEcho(QPainter& painter, const Row& row, qreal textX, int top) const;
  // Draws text from (x, baseline) on, a character a column.
  void PaintText(QPainter& painter, QPointF at, const QString& text) const;
  virtual Row RowAt(size_t row) const = 0;
  // How many rows left the top since the last Clear, as the oldest bytes were dropped.
  virtual size_t RowsDropped() const = 0;
  // Keeps the row index up to date with the bytes and the settings.
  virtual void TakeNewBytes() = 0;
  // Columns a row may need at most, for the horizontal scroll range.
  virtual int WidestRow() const = 0;
  // The offset (from row.begin) of the caret before `column` of the row text.
  virtual size_t CaretAt(const Row& row, int column) const;
  // The bytes of the word at `offset` (double-click).
  virtual std::pair<size_t, size_t> WordAt(size_t offset) const;
  const ReceivedBytes& Bytes() const { return bytes_; }
  qreal CharWidth() const;
  int TextColumns() const;
  int PrefixColumns() const;
  void Reindex();
  // The row index was replaced: rows, scroll ranges and the rows in sight anew.
  void IndexReplaced();

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  int VisibleRowCount() const;
  void UpdateScrollRanges(bool keepAtEnd);
  // Sets the bar's range 0..maximum and shows it only when maximum > 0.
  void SetScrollRange(Qt::Orientation orientation, int maximum);
  size_t OffsetAt(QPoint position) const;
  void UpdateRows(size_t firstRow);
  void PaintRow(QPainter& painter, const Row& row, int y) const;
  void SetCopying(bool copying);
  void DropCopy();

  const ReceivedBytes& bytes_;
  ViewSettings settings_;
  mutable FixedPitchText glyphs_;  // a cache of glyphs for painting
  size_t anchor_ = 0, cursor_ = 0;
  bool selecting_ = false;
  size_t rowsBefore_ = 1;  // rows when the bytes last changed
  QAction* copyAction_ = nullptr;
  QAction* selectAllAction_ = nullptr;
  size_t clearsSeen_ = 0;
  bool copying_ = false;
  BackgroundCopy copier_;
};

// Text: CR LF and lone CR or LF break lines; bytes as Latin-1 or UTF-8
// characters, the zero byte as a visible placeholder. When Frames or the
// encoding change over more than kForegroundReindexBytes, the lines are
// found anew on another thread from a snapshot, and the view shows the lines
// as they were until then.
class ByteTextView : public ByteView {
  Q_OBJECT
 public:
  static constexpr size_t kForegroundReindexBytes = size_t{8} << 20;
  explicit ByteTextView(const ReceivedBytes& bytes, QWidget* parent = nullptr);
  // Whether the lines are being found anew for changed settings.
  bool IsReindexing() const { return reindexing_; }
  static constexpr QChar kZeroBytePlaceholder{char16_t(::kZeroBytePlaceholder)};
  // Bytes as Latin-1 characters.
  static QString Display(const std::string& bytes);

 protected:
  size_t RowCount() const override { return index_.LineCount() - index_.FirstLine(); }
  Row RowAt(size_t row) const override;
  size_t RowsDropped() const override { return index_.FirstLine(); }
  void TakeNewBytes() override;
  int WidestRow() const override;
  std::pair<size_t, size_t> WordAt(size_t offset) const override;
  ClipboardText ClipboardTextMaker() const override;

 private:
  void StartReindex(TextLineIndex::Options options);
  void StopReindex();
  void FinishReindex(uint64_t ticket, size_t clears, TextLineIndex&& built);

  TextLineIndex index_;
  bool reindexing_ = false;
  TextLineIndex::Options reindexFor_;
  uint64_t reindexTicket_ = 0;  // of the newest reindex; one with another is dropped
  std::jthread reindexer_;
};

// Hex dump: as many "XX " groups a row as the width takes.
class ByteHexView : public ByteView {
  Q_OBJECT
 public:
  explicit ByteHexView(const ReceivedBytes& bytes, QWidget* parent = nullptr);
  size_t BytesPerRow() const;

 protected:
  size_t RowCount() const override {
    return qMax<size_t>(1,
                        rows_.RowCount(Bytes()) - qMin(rows_.FirstRow(), rows_.RowCount(Bytes())));
  }
  Row RowAt(size_t row) const override;
  size_t RowsDropped() const override { return rows_.FirstRow(); }
  void TakeNewBytes() override;
  int WidestRow() const override;
  size_t CaretAt(const Row& row, int column) const override;
  ClipboardText ClipboardTextMaker() const override;

 private:
  HexRowIndex rows_;
};
