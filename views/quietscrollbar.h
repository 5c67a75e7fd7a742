#pragma once
// A scroll bar that repaints only when what it draws changes: the handle's
// place and size, and whether it stands at either end. A view that follows
// a stream sets its range and then its value many times a second, moving
// the handle by less than a pixel; a plain scroll bar repaints its whole
// length at each of those steps. Here a change is looked at once the steps
// of one pass are done.

#include <QRect>
#include <QScrollBar>

class QuietScrollBar : public QScrollBar {
 public:
  explicit QuietScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

 protected:
  void sliderChange(SliderChange change) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Look {
    QRect handle;
    bool atMinimum = false;
    bool atMaximum = false;
    bool operator==(const Look&) const = default;
  };
  Look CurrentLook() const;
  void RepaintIfChanged();

  Look drawn_;
  bool painted_ = false;
  bool checkQueued_ = false;
};
