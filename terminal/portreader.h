#pragma once
// The receiving side of a terminal window's link: a notifier on the port's
// input handle wakes it when bytes arrive, and it moves everything that waits,
// in reads of at most 255 bytes, each stamped with the time it took its
// bytes. No timer runs while nothing arrives, and none at all while the port
// is closed. The notifier is off while the link sends, so that the echo
// check reads the echo itself. It also times the response to each send.

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "received/arrival.h"
#include "terminal/responsetimer.h"

class TCom485;

class PortReader : public QObject {
 public:
  // One wake reads at most this much, so that a line faster than the window
  // can take never keeps it from answering; the rest waits for the next pass.
  static constexpr size_t kMaxBytesPerWake = 256 * 1024;

  PortReader(TCom485& link, QObject* parent = nullptr);

  // Each read's bytes, as it takes them.
  std::function<void(std::string_view bytes, const Arrival& arrival)> OnBytes;
  // After a wake that read bytes.
  std::function<void()> OnReadEnd;

  // Reads what waits now (bounded by kMaxBytesPerWake); gives the count read.
  size_t ReadWaiting();
  // Whether the port is watched for input (open, and no send running).
  bool Watching() const { return notifier_ && notifier_->isEnabled(); }
  const ResponseTimer& Response() const { return response_; }

 private:
  void PortChanged();
  void SendStarted();
  void SendEnded();
  void Woken();

  TCom485& link_;
  std::unique_ptr<QSocketNotifier> notifier_;
  // A port that shows input but gives none has hung up: it is looked at
  // again after a pause instead of waking the loop without end.
  QTimer hungUpPause_{this};
  int emptyWakes_ = 0;
  ResponseTimer response_;
};
