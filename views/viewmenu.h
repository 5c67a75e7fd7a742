#pragma once
// A terminal window's view options in its views' context menu: Frames,
// Timestamps, Frame gap..., the text encoding and Show Own Echo, below Copy
// and Select All.
// The settings come from section "<window name>-View" of the INI file, apply
// to both views and to the byte store's frame gap, and a change from the menu
// is stored at once.

#include <QObject>
#include <string>
#include <vector>

#include "views/viewsettings.h"

class ByteView;
class ReceivedBytes;
class QAction;
class QActionGroup;

class ViewMenu : public QObject {
  Q_OBJECT
 public:
  ViewMenu(const std::string& windowName, ReceivedBytes& bytes, std::vector<ByteView*> views,
           QObject* parent);
  const ViewSettings& Settings() const { return settings_; }
  // Applies settings to the views and the byte store, and stores them.
  void Change(const ViewSettings& settings);
  // The line's baud rate, for the automatic frame gap.
  void SetBaudRate(int baud);
  // Whether the port's read times are the line's; not on a network port,
  // whose automatic frame gap is longer (PortFrameGap).
  void SetTimingExact(bool exact);
  // Adds an action at the end of both views' menus (below a separator).
  void AddAction(QAction* action);

  QAction* FramesAction = nullptr;
  QAction* TimestampsAction = nullptr;
  QAction* FrameGapAction = nullptr;
  QAction* Latin1Action = nullptr;
  QAction* Utf8Action = nullptr;
  // "Show Own &Echo": the echo the link's echo check read, from now on.
  QAction* EchoAction = nullptr;

 private:
  void Apply();
  void AskFrameGap();
  QAction* AddCheckable(const QString& text, QActionGroup* group);

  std::string section_;
  ReceivedBytes& bytes_;
  std::vector<ByteView*> views_;
  ViewSettings settings_;
  int baud_ = 9600;
  bool timingExact_ = true;
  bool addedSeparator_ = false;
};
