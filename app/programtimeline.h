#pragma once
// The program's one Timeline window over both terminal windows: a lane for
// each, opened from either (TForm1::TimelineAction). Clicking a frame in it
// selects the frame's bytes in its window's views and its row in the decode
// pane; selecting there marks the frame in the timeline.

#include <memory>
#include <string>

class Terminals;
class TForm1;
class TimelineWindow;

class ProgramTimeline {
 public:
  // Made after the windows, and gone before them.
  ProgramTimeline(Terminals& terminals, const std::string& iniPath);
  ~ProgramTimeline();
  TimelineWindow& Window() const { return *window_; }

 private:
  void Attach(TForm1& window);

  std::unique_ptr<TimelineWindow> window_;
};
