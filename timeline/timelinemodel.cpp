/*
 * Holds the lanes and merges what they contain into one list ordered by time. Update has to run on
 * the lanes before Span and Events reflect new data. Events collects frames, send steps and
 * replies lane by lane, sorts them together and cuts the list to the limit; EventText then looks
 * an event's index up again in its lane, so the frame or send must still be held there.
 */
#include "timeline/timelinemodel.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

std::size_t TimelineModel::AddLane(LaneSource source) {
  lanes_.push_back(std::make_unique<LaneModel>(std::move(source)));
  return lanes_.size() - 1;
}

void TimelineModel::Update() {
  for (auto& lane : lanes_)
    lane->Update();
}

std::optional<std::pair<TimeNs, TimeNs>> TimelineModel::Span() const {
  std::optional<std::pair<TimeNs, TimeNs>> span;
  for (const auto& lane : lanes_) {
    const auto own = lane->Span();
    if (!own) continue;
    span = span ? std::pair(std::min(span->first, own->first), std::max(span->second, own->second))
                : *own;
  }
  return span;
}

std::vector<TimelineEvent> TimelineModel::Events(TimeNs from, TimeNs to, std::size_t limit) const {
  std::vector<TimelineEvent> events;
  for (std::size_t lane = 0; lane < lanes_.size(); ++lane) {
    const LaneModel& model = *lanes_[lane];
    std::size_t frames = 0;
    // The limit holds for each lane by itself, as the oldest events could all come from one lane;
    // the final cut is made after sorting.
    model.ForEachFrameFrom(from, [&](std::size_t index, const Frame& frame) {
      const TimeNs start = LaneModel::StartOf(frame);
      if (start >= to || frames == limit) return false;
      // A frame that began before the span but ends in it is visited too, and passed over without
      // ending the walk.
      if (start >= from)
        events.push_back({start, lane, TimelineEvent::What::Frame, index}), ++frames;
      return true;
    });
    if (!model.Source().sends) continue;
    std::size_t send = model.Source().sends->FirstFrom(FromNs(from));
    if (send > model.FirstSend()) --send;  // its later steps may fall in the span
    // The limit is checked between sends, so the last one still adds all its steps that fall in
    // the span.
    for (std::size_t steps = 0; send < model.SendCount() && steps < limit; ++send) {
      const SendSteps s = model.SendAt(send);
      if (ToNs(s.begin) >= to) break;
      for (std::size_t i = 0; i < kSendStepCount; ++i) {
        if (!s.at[i]) continue;
        const TimeNs t = ToNs(*s.at[i]);
        if (t >= from && t < to)
          events.push_back({t, lane, TimelineEvent::What::Step, send, SendStep(i)}), ++steps;
      }
      if (const auto reply = model.ReplyTo(send);
          reply && reply->start >= from && reply->start < to)
        events.push_back({reply->start, lane, TimelineEvent::What::Reply, send});
    }
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const TimelineEvent& a, const TimelineEvent& b) {
                     // False sorts before true, which puts a frame ahead of a step at the same
                     // moment. The sort is stable, so steps of one send at equal times keep their
                     // step order.
                     return std::tuple(a.time, a.what != TimelineEvent::What::Frame, a.lane) <
                            std::tuple(b.time, b.what != TimelineEvent::What::Frame, b.lane);
                   });
  if (events.size() > limit) events.resize(limit);
  return events;
}

std::string OffsetText(TimeNs time, TimeNs origin) {
  const TimeNs us = (time - origin) / 1000;
  char text[40];
  // The sign is printed apart from the number because the whole seconds lose it: -250,000 us
  // divides to 0 s, yet must read "-0.250000 s". Digits below a microsecond are cut off, not
  // rounded.
  std::snprintf(text, sizeof text, "%s%lld.%06lld s", us < 0 ? "-" : "+",
                static_cast<long long>(std::abs(us) / 1'000'000),
                static_cast<long long>(std::abs(us) % 1'000'000));
  return text;
}

std::string TimelineModel::EventText(const TimelineEvent& event, TimeNs origin) const {
  const LaneModel& lane = *lanes_[event.lane];
  std::string text = OffsetText(event.time, origin) + "  " + lane.Source().Title() + "  ";
  switch (event.what) {
    case TimelineEvent::What::Frame: {
      const Frame frame = lane.FrameAt(event.index);
      return text + "frame " + std::to_string(frame.size) + " B  " +
             lane.LabelOf(event.index, frame);
    }
    case TimelineEvent::What::Step:
      return text + std::string(SendStepName(event.step));
    case TimelineEvent::What::Reply: {
      const auto response = lane.ResponseTo(event.index);
      return text + "first byte of the reply" +
             (response ? ", response " + DurationText(*response) : std::string());
    }
  }
  return text;
}

void TimelineModel::ClearHistograms() {
  for (auto& lane : lanes_)
    lane->ClearHistograms();
}
