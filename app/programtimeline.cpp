/*
 * Builds one timeline window and wires both terminal windows to it, a lane each. A lane's source
 * reads bytes, sends and decode state from its terminal through pointers and callbacks, so the
 * terminal must outlive their use. Selections travel both ways: select carries a timeline choice
 * into the terminal's views, and the signal handlers carry choices made there back.
 */
#include "app/programtimeline.h"

#include <QAction>

#include "com485/com485.h"
#include "deviceui/devicecontrol.h"
#include "terminal/decodecontrol.h"
#include "terminal/terminals.h"
#include "timeline/timelinewindow.h"
#include "views/framedecodeview.h"

ProgramTimeline::ProgramTimeline(Terminals& terminals, const std::string& iniPath)
    : window_(std::make_unique<TimelineWindow>(iniPath)) {
  Attach(terminals.Main());
  Attach(terminals.Second());
}

ProgramTimeline::~ProgramTimeline() = default;

void ProgramTimeline::Attach(TForm1& window) {
  LaneSource source;
  source.name = window.Name();
  source.bytes = &window.Received();
  source.sends = &window.Link->Sends();
  // Evaluated on each call, so the result turns null once decoding is switched off.
  source.monitor = [&window]() -> const RtuMonitor* {
    return window.Decode->On() ? &window.Decode->Monitor() : nullptr;
  };
  source.oldestWaitingRead = [&window] { return window.Link->OldestWaitingRead(); };
  source.answersAsDevice = [&window] { return window.Device->Active(); };
  source.title = [&window] { return "Port " + std::to_string(window.Link->Port()); };
  source.select = [&window](std::size_t frame, std::size_t offset, std::size_t size) {
    for (ByteView* view : std::initializer_list<ByteView*>{window.LabelHex, window.Read}) {
      view->Select(offset, offset + size);
      view->Reveal(offset);
    }
    if (window.Decode->On()) {
      window.Decode->View->Select(frame, frame);
      window.Decode->View->Reveal(frame);
    }
  };
  const std::size_t lane = window_->AddLane(std::move(source));
  TimelineWindow* timeline = window_.get();
  // With the timeline as context object, Qt drops these connections when it is destroyed, so the
  // captured pointer is not used afterwards.
  QObject::connect(window.TimelineAction, &QAction::triggered, timeline,
                   [timeline] { timeline->Open(); });
  for (ByteView* view : std::initializer_list<ByteView*>{window.LabelHex, window.Read})
    QObject::connect(view, &ByteView::SelectionChanged, timeline, [timeline, view, lane] {
      const auto [begin, end] = view->Selection();
      // An empty selection is not passed on, so clearing one sends the timeline nothing.
      if (begin != end) timeline->ShowByte(lane, begin);
    });
  QObject::connect(window.Decode->View, &FrameDecodeView::SelectionChanged, timeline,
                   [timeline, &window, lane] {
                     const auto [begin, end] = window.Decode->View->Selection();
                     if (begin != end) timeline->ShowFrame(lane, begin);
                   });
}
