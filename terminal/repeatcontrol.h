#pragma once
// A terminal window's repeat control, for its bottom row: the check box
// "Repeat" and the period beside it. While the box is ticked a send
// repeats at that period until the box is unticked, Escape is pressed in the
// window or the window is hidden; a send during a repeat starts it anew with
// its own bytes. The status line shows the run's sends and replies. The
// period is kept in the INI file, section "<window name>-Repeat", key
// PeriodMs (1 to 3600000, default 1000); the box always starts unticked, so
// that no window starts sending by itself.

#include <QWidget>
#include <memory>
#include <string>

#include "terminal/repeatsend.h"

class QCheckBox;
class QShortcut;
class QSpinBox;
class PortReader;
class StatusLine;
class TCom485;

class RepeatControl : public QWidget {
 public:
  static constexpr int kDefaultPeriodMs = 1000;
  static constexpr int kMaxPeriodMs = 3600000;

  explicit RepeatControl(QWidget* parent);
  ~RepeatControl() override;

  QCheckBox* Box = nullptr;
  QSpinBox* Period = nullptr;

  // Repeats through link, the replies timed by reader, counted on status;
  // window is where Escape and hiding stop a repeat. Loads the period of windowName.
  void Attach(TCom485& link, const PortReader& reader, StatusLine& status, QWidget& window,
              const std::string& windowName);
  // Detaches from the link: stops, and no send follows.
  void Detach();
  // Sends bytes once, or while the box is ticked starts repeating them.
  void Send(const std::string& bytes);
  // Ends a repeat that runs; the box keeps its tick.
  void Stop();
  // The link's reader read bytes: they may be a reply.
  void BytesReceived();
  // The repeat; null before Attach and after Detach.
  RepeatSend* Repeat() const { return repeat_.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowCounts();

  TCom485* link_ = nullptr;
  StatusLine* status_ = nullptr;
  QShortcut* escape_ = nullptr;
  std::string iniSection_;
  std::unique_ptr<RepeatSend> repeat_;
};
