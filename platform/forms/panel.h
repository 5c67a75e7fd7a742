#pragma once
// TPanel: a plain panel that draws its bevels and a one-line caption, keeps
// its aligned children within its bevels and reports a left click as OnClick.

#include <QWidget>
#include <functional>
#include <string>

#include "platform/forms/align.h"
#include "platform/forms/component.h"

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

  TAlign Align() const { return AlignOf(this); }
  void SetAlign(TAlign align) { ::SetAlign(this, align); }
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

  // Resize, then the parent aligns its children again.
  void SetWidth(int width);
  void SetHeight(int height);

  // Runs OnClick with this panel as sender, when set.
  virtual void Click();
  // The client area less both bevels: where aligned children go.
  QRect ClientRect() const { return contentsRect(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Changed();
  void BevelsChanged();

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
