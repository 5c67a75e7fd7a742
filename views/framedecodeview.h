#pragma once
// The frames of a window's received bytes, a row each: arrival time and gap,
// the bytes in hex, and what a protocol decoder makes of them. Only the rows
// in sight are made, as they are painted, so a row costs nothing until it is
// seen; the view follows the newest frame unless scrolled back. Rows are
// selected with the mouse (click, drag, shift-click) or Select All, and Copy
// gives their lines as text.

#include <QAbstractScrollArea>
#include <functional>
#include <string>
#include <string_view>

#include "received/receivedbytes.h"

class QAction;

// What a decoder says of one frame.
struct DecodedLine {
  enum class Kind { Plain, Error, Exception };
  std::string text;  // UTF-8
  Kind kind = Kind::Plain;
};

class FrameDecodeView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // The most bytes of a frame a row shows in hex before "…".
  static constexpr size_t kHexBytes = 24;
  using Decoder = std::function<DecodedLine(size_t frame, std::string_view bytes)>;

  FrameDecodeView(const ReceivedBytes& bytes, Decoder decoder, QWidget* parent = nullptr);
  // The bytes grew or were cleared, or what the decoder says changed.
  void FramesChanged();
  // Row `frame` as the view shows it and Copy gives it.
  QString LineOf(size_t frame) const;
  // The rows in sight, top to bottom.
  QStringList VisibleLines() const;
  // The selected frames [begin, end).
  std::pair<size_t, size_t> Selection() const;
  void Select(size_t anchor, size_t cursor);
  void SelectAll();
  // Scrolls row `frame` into sight, when it is not.
  void Reveal(size_t frame);
  // Puts the selected rows' lines on the clipboard.
  void Copy();
  QAction* CopyAction() const { return copyAction_; }
  QAction* SelectAllAction() const { return selectAllAction_; }

 signals:
  // The user or Select changed the selected rows.
  void SelectionChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  size_t FrameCount() const { return bytes_.Frames().Count(); }
  int VisibleRowCount() const;
  size_t FirstRow() const;
  size_t RowAt(int y) const;
  void UpdateScrollRange();
  QString RowText(const Frame& frame, const DecodedLine& line) const;
  DecodedLine Decode(const Frame& frame, size_t index) const;

  const ReceivedBytes& bytes_;
  Decoder decoder_;
  size_t firstHeld_ = 0;  // the bytes' first frame at the last UpdateScrollRange
  size_t anchor_ = 0, cursor_ = 0;
  bool selected_ = false;
  QAction* copyAction_ = nullptr;
  QAction* selectAllAction_ = nullptr;
};
