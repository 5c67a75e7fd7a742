#pragma once
// The program's Timeline window, one for both terminal windows: the lanes on
// one clock above, the response-time histograms below, a row of controls at
// the top and a status line at the bottom that tells the cursors and what
// the pointer is on. While shown it follows the lanes a few times a second;
// hidden, it costs nothing. Its settings are kept in [Timeline] (see
// TimelineSettings).

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "timeline/timelinemodel.h"
#include "timeline/timelinesettings.h"

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QSplitter;
class QTimer;
class HistogramView;
class TimelineView;

class TimelineWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRefreshMs = 50;

  explicit TimelineWindow(std::string iniPath, QWidget* parent = nullptr);
  ~TimelineWindow() override;

  // A lane below those added before, with its box in the top row.
  std::size_t AddLane(LaneSource source);
  TimelineModel& Model() { return model_; }
  // Shows, raises and activates the window.
  void Open();
  // The window's views selected the byte at offset: its frame is marked.
  void ShowByte(std::size_t lane, std::size_t offset);
  // The decode pane selected frame `frame`.
  void ShowFrame(std::size_t lane, std::size_t frame);
  // Reads the lanes again and repaints (the timer does it while shown).
  void Refresh();
  // The events in sight as text, then the histograms (what Copy puts on the clipboard).
  QString Text() const;
  // Writes the timeline's or the histograms' picture; false when it could not.
  bool SaveTimelinePicture(const QString& file) const;
  bool SaveHistogramPicture(const QString& file) const;
  // Asks for the file a picture goes to; empty: none. A file dialog unless replaced.
  std::function<QString(const QString& title)> ChooseFile;
  TimelineSettings CurrentSettings() const;

  TimelineView* View = nullptr;
  HistogramView* Histograms = nullptr;
  QSplitter* Split = nullptr;
  QLabel* Status = nullptr;
  std::vector<QCheckBox*> LaneBoxes;
  QPushButton* ZoomInButton = nullptr;
  QPushButton* ZoomOutButton = nullptr;
  QPushButton* FollowButton = nullptr;
  QPushButton* AllButton = nullptr;
  QPushButton* CopyButton = nullptr;
  QPushButton* SaveTimelineButton = nullptr;
  QPushButton* SaveHistogramButton = nullptr;
  QPushButton* ClearButton = nullptr;
  QAction* CopyAction = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QPushButton* AddButton(const QString& text, const QString& tip, std::function<void()> clicked);
  void StoreSettings();
  void ShowStatus(const QString& hover);
  void SavePicture(bool timeline);

  std::string iniPath_;
  TimelineModel model_;
  TimelineSettings settings_;
  QWidget* controls_ = nullptr;
  QTimer* refresh_ = nullptr;
  QString hover_;
};
