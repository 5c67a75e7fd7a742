#pragma once
// TPanel: a plain panel that draws its bevels and a one-line caption, aligns
// its TPanel children to its edges and reports a left click as OnClick.

#include <QWidget>
#include <functional>
#include <string>

#include "platform/component.h"

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A colour as 0x00BBGGRR.
using TColor = int;
QColor ColorToQColor(TColor color);

class TPanel : public TComponentOf<QWidget> {
  Q_OBJECT
 public:
  // A panel of owner on parent (else on the owner when that is a widget).
  explicit TPanel(TComponent* owner, QWidget* parent = nullptr);

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);  // the parent panel lays its children out again
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  // The own colour, or the parent's while ParentColor is on.
  TColor Color() const;
  void SetColor(TColor color);  // also turns ParentColor off
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool on);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut cut);
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut cut);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int width);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);  // bytes, shown as Latin-1
  const TNotifyEvent& OnClick() const { return onClick_; }
  void SetOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }

  // Resize, then the parent panel lays its children out again.
  void SetWidth(int width);
  void SetHeight(int height);

  // Runs OnClick with this panel as sender, when set.
  virtual void Click();
  // The client area less both bevels.
  QRect ClientRect() const;
  // Places the aligned TPanel children: top, bottom, left, right, then client.
  void AlignControls();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Changed();

  TAlign align_ = alNone;
  TAlignment alignment_ = taCenter;
  TColor color_ = 0xC0C0C0;
  bool parentColor_ = false;
  TBevelCut bevelInner_ = bvNone;
  TBevelCut bevelOuter_ = bvRaised;
  int bevelWidth_ = 1;
  std::string caption_;
  TNotifyEvent onClick_;
  bool leftDown_ = false;
};
