#pragma once
// The frames of a window's received bytes, a row each: arrival time and gap,
// the bytes in hex, and what a protocol decoder makes of them. Only the rows
// in sight are made, as they are painted, so a row costs nothing until it is
// seen; the view follows the newest frame unless scrolled back. Rows are
// selected with the mouse (click, drag, shift-click) or Select All, and Copy
// gives their lines as text, made on another thread.

#include <QAbstractScrollArea>
#include <QTimer>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "received/receivedbytes.h"
#include "views/backgroundcopy.h"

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
  // For a copy: a decoder of frames [begin, end) that another thread may
  // call, made on the window's thread from what the decoder says now.
  using Freeze = std::function<Decoder(size_t begin, size_t end)>;
  // A copy freezes the decoder for this many frames a turn of the event loop.
  static constexpr size_t kFreezeFrames = size_t{1} << 18;

  FrameDecodeView(const ReceivedBytes& bytes, Decoder decoder, Freeze freeze,
                  QWidget* parent = nullptr);
  ~FrameDecodeView() override;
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
  // Puts the selected rows' lines on the clipboard: the decoder is frozen
  // for them a slice a turn, then their text is made on another thread from
  // a snapshot of the bytes, and the clipboard gets it when done. A newer
  // Copy or closing the view drops a copy still being made; one too large
  // for the memory left is refused with a box (CopyTooLargeText).
  void Copy();
  bool IsCopying() const { return copying_; }
  QAction* CopyAction() const { return copyAction_; }
  QAction* SelectAllAction() const { return selectAllAction_; }

 signals:
  // A copy began, or ended: its text is on the clipboard, or it was dropped.
  void CopyingChanged(bool copying);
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
  static QString RowText(const ReceivedBytes& bytes, const Frame& frame, const DecodedLine& line);
  static DecodedLine Decode(const ReceivedBytes& bytes, const Decoder& decoder, const Frame& frame,
                            size_t index);
  void FreezeSlice();
  void StartCopier();
  void DropCopy();
  void SetCopying(bool copying);
  void FailCopy(size_t rows);

  // The decoder frozen for the frames before `end`, from the end of the one before.
  struct Frozen {
    size_t end;
    Decoder decoder;
  };

  const ReceivedBytes& bytes_;
  Decoder decoder_;
  Freeze freeze_;
  bool copying_ = false;
  size_t copyBegin_ = 0, copyEnd_ = 0;  // the frames frozen so far
  size_t copyTarget_ = 0;               // the end of the frames to copy
  std::vector<Frozen> frozen_;
  QTimer freezer_;
  BackgroundCopy copier_;
  size_t firstHeld_ = 0;  // the bytes' first frame at the last UpdateScrollRange
  size_t anchor_ = 0, cursor_ = 0;
  bool selected_ = false;
  QAction* copyAction_ = nullptr;
  QAction* selectAllAction_ = nullptr;
};
