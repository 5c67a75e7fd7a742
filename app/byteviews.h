#pragma once
// The two views of a terminal window over the same received bytes: text and
// hex dump. Both render only the lines in sight, so appending costs in
// proportion to the new bytes, and both follow the newest data unless the user
// has scrolled back.

#include <QAbstractScrollArea>

#include "app/receivedbytes.h"
#include "app/textlines.h"

class ByteView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit ByteView(const ReceivedBytes& bytes, QWidget* parent = nullptr);
  // The bytes grew or were cleared.
  void BytesChanged();
  // The line texts in sight, top to bottom (what paintEvent draws).
  QStringList VisibleLines() const;
  bool FollowsNewest() const;

 protected:
  virtual size_t LineCount() const = 0;
  virtual QString Line(size_t line) const = 0;
  virtual void TakeNewBytes() {}
  const ReceivedBytes& Bytes() const { return bytes_; }
  int CharWidth() const;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void UpdateScrollRange(bool keepAtEnd);

 private:
  int VisibleLineCount() const;
  const ReceivedBytes& bytes_;
};

// Text: CR LF and lone CR or LF break lines; bytes as Latin-1 characters, the
// zero byte as a visible placeholder.
class ByteTextView : public ByteView {
  Q_OBJECT
 public:
  using ByteView::ByteView;
  // Shown for a zero byte: EMPTY SET, which the common monospace fonts carry.
  static constexpr QChar kZeroBytePlaceholder{0x2205};
  static QString Display(const std::string& bytes);

 protected:
  size_t LineCount() const override { return index_.LineCount(); }
  QString Line(size_t line) const override;
  void TakeNewBytes() override;

 private:
  TextLineIndex index_;
};

// Hex dump: as many "XX " groups a row as the width takes.
class ByteHexView : public ByteView {
  Q_OBJECT
 public:
  using ByteView::ByteView;
  size_t BytesPerRow() const;

 protected:
  size_t LineCount() const override;
  QString Line(size_t line) const override;
};
