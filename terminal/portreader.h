#pragma once
// The window's side of receiving. The link's own thread reads the port and
// stamps every read as it arrives; this takes the reads when the window asks
// (at its repaint rate), hands each on in order with who else read it (the
// link's echo check), and times the response to each send. Nothing here
// reads the port, so nothing the window does delays a read.

#include <QObject>
#include <cstddef>
#include <functional>

#include "com485/receivequeue.h"
#include "terminal/responsetimer.h"

class TCom485;

class PortReader : public QObject {
 public:
  PortReader(TCom485& link, QObject* parent = nullptr);

  // Received bytes wait to be taken (told once until Take).
  std::function<void()> OnWaiting;
  // The line went quiet (TCom485::LineQuiet); after the reads before it.
  std::function<void()> OnQuiet;
  // Each read, as Take hands it on.
  std::function<void(const ReceivedPiece& piece)> OnBytes;

  // Takes every read the link holds for the window; gives the count of bytes.
  // After a take that found bytes, OnWaiting stays silent: the window comes
  // back by itself, and is told again once a take found none.
  size_t Take();
  const ResponseTimer& Response() const { return response_; }

 private:
  TCom485& link_;
  ResponseTimer response_;
};
