/*
 * Passes the link's signals on to the window's hooks, and on Take hands over the queued reads
 * while its response timer follows sends and wire bytes.
 */
#include "terminal/portreader.h"

#include "com485/com485.h"

PortReader::PortReader(TCom485& link, QObject* parent) : QObject(parent), link_(link) {
  connect(&link_, &TCom485::ReceivedWaiting, this, [this] {
    if (OnWaiting) OnWaiting();
  });
  connect(&link_, &TCom485::LineQuiet, this, [this] {
    if (OnQuiet) OnQuiet();
  });
  connect(&link_, &TCom485::SendEnded, this, [this] {
    const SendMark& sent = link_.LastSend();
    response_.Sent(sent.data, sent.echoRead, sent.begin, sent.end);
  });
}

size_t PortReader::Take() {
  size_t taken = 0;
  for (const ReceivedPiece& piece : link_.TakeReceived(true)) {
    taken += piece.bytes.size();
    // Bytes the link read itself are neither echo nor response to the timer.
    if (piece.mark == ReadMark::Wire) response_.Received(piece.bytes, piece.time.monotonic);
    // Called after the timer has seen the piece, so the hook finds the response up to date.
    if (OnBytes) OnBytes(piece);
  }
  return taken;
}
