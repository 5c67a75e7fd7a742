#pragma once
// The lanes of the timeline on one clock, and what happened in them in time
// order: frames of both links and the steps of their sends, merged.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "timeline/lanemodel.h"

struct TimelineEvent {
  enum class What : std::uint8_t { Frame, Step, Reply };
  TimeNs time = 0;
  std::size_t lane = 0;
  What what = What::Frame;
  std::size_t index = 0;            // the frame's, or the send's
  SendStep step = SendStep::Ended;  // for a step
};

class TimelineModel {
 public:
  // Adds a lane at the bottom; gives its number.
  std::size_t AddLane(LaneSource source);
  std::size_t LaneCount() const { return lanes_.size(); }
  LaneModel& Lane(std::size_t lane) { return *lanes_[lane]; }
  const LaneModel& Lane(std::size_t lane) const { return *lanes_[lane]; }
  void Update();
  // The first and last moment any lane holds.
  std::optional<std::pair<TimeNs, TimeNs>> Span() const;
  // Frames starting, send steps and replies in [from, to), oldest first (a
  // frame before a step at the same moment, lanes in order); at most `limit`.
  std::vector<TimelineEvent> Events(TimeNs from, TimeNs to, std::size_t limit) const;
  // An event as a line of text: "+12.345 ms  Port 3  write started".
  std::string EventText(const TimelineEvent& event, TimeNs origin) const;
  void ClearHistograms();

 private:
  std::vector<std::unique_ptr<LaneModel>> lanes_;
};

// "+1.234567 s" from origin, to the microsecond.
std::string OffsetText(TimeNs time, TimeNs origin);
