#pragma once
// The status line at the bottom of a terminal window: the port and its
// state, bytes received and sent, errors, the last response time, then the
// baud rate, the device and the rest. Its text is built
// again at most 10 times a second, and only after something changed.

#include <QLabel>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "terminal/pacedaction.h"

struct StatusFacts {
  int port = 0;
  std::string device;
  int baud = 0;
  bool open = false;
  std::string openError;       // why the last open failed, in the system's words
  bool rs485BySystem = false;  // the driver's RS-485 mode is on, set outside the link
  std::string network;         // on a network port: what the network takes away
  std::uint64_t received = 0;
  std::uint64_t dropped = 0;  // the oldest received bytes the views no longer hold
  std::uint64_t sent = 0;
  std::uint64_t echoErrors = 0;
  std::optional<std::chrono::steady_clock::duration> response;
  std::string capture;         // the capture's file; empty while nothing is captured
  std::string captureTrouble;  // what went wrong with the capture; empty while nothing
  std::string answering;       // what the window answers as ("slave 17, 18"); empty while nothing
};

// "open", "closed", "cannot open: <reason>" (the reason without the device
// the system's text names), or "open, <reason>" when the port opened but
// did not take its settings.
std::string ConnectionText(const StatusFacts& facts);
// The fields in order, separated by " | ", what a person needs first first: the port and its
// connection (ConnectionText unless given), the network note on a network port, RX and TX,
// counters, echo errors, "dropped oldest N" once the views dropped bytes, capture trouble, response
// time ("\u2013" when none); then the baud rate, "kernel RS-485 on" while the system has set it,
// what the window answers as, the capture's file and the device.
std::string StatusText(const StatusFacts& facts, const std::string& connection = {},
                       const std::vector<std::pair<std::string, std::uint64_t>>& counters = {});

class StatusLine : public QLabel {
 public:
  explicit StatusLine(QWidget* parent = nullptr);

  // Where the facts come from; asked at each refresh.
  std::function<StatusFacts()> Facts;

  // Shown in place of the port's state while not empty (e.g. "disconnected").
  void SetConnectionText(const std::string& text);
  // A named count shown after the echo errors ("repeats 3"); set again to change it.
  void SetCounter(const std::string& name, std::uint64_t value);
  // Something shown may have changed: the text is built again soon.
  void Changed();
  // Builds the text now.
  void Refresh();
  // The whole text last built. The line shows as much of it as fits, a long
  // device name shortened in its middle first; the tooltip shows all.
  const QString& FullText() const { return fullText_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowFitted();

  PacedAction refresh_;
  std::string connection_;
  std::vector<std::pair<std::string, std::uint64_t>> counters_;
  QString fullText_;
  QString device_;
};
