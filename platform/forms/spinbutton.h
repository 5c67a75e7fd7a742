#pragma once
// TSpinButton: an up arrow over a down arrow; each arrow repeats its click
// while held, first after 400 ms, then every 100 ms.

#include <QWidget>
#include <functional>

#include "platform/forms/component.h"

class QToolButton;

class TSpinButton : public TComponentOf<QWidget> {
  Q_OBJECT
 public:
  explicit TSpinButton(TComponent* owner, QWidget* parent = nullptr);

  TNotifyEvent OnUpClick;
  TNotifyEvent OnDownClick;

  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }

  static constexpr int kRepeatDelayMs = 400;
  static constexpr int kRepeatIntervalMs = 100;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QToolButton* up_;
  QToolButton* down_;
};
