#include "terminal/portreader.h"

#include <algorithm>
#include <string>

#include "com485/com485.h"

namespace {

constexpr int kPieceMax = 255;
constexpr int kHungUpPauseMs = 500;

}  // namespace

PortReader::PortReader(TCom485& link, QObject* parent) : QObject(parent), link_(link) {
  hungUpPause_.setSingleShot(true);
  hungUpPause_.setInterval(kHungUpPauseMs);
  connect(&hungUpPause_, &QTimer::timeout, this, [this] {
    if (notifier_) notifier_->setEnabled(!link_.Sending());
  });
  connect(&link_, &TCom485::PortChanged, this, [this] { PortChanged(); });
  connect(&link_, &TCom485::SendStarted, this, [this] { SendStarted(); });
  connect(&link_, &TCom485::SendEnded, this, [this] { SendEnded(); });
  PortChanged();
}

void PortReader::PortChanged() {
  notifier_.reset();
  hungUpPause_.stop();
  emptyWakes_ = 0;
  const std::intptr_t handle = link_.InputHandle();
  if (handle == SerialPort::kNoInputHandle) return;
  notifier_ = std::make_unique<QSocketNotifier>(handle, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Woken(); });
}

void PortReader::SendStarted() {
  if (notifier_) notifier_->setEnabled(false);
}

void PortReader::SendEnded() {
  const SendMark& sent = link_.LastSend();
  response_.Sent(sent.data, sent.echoRead, sent.end);
  if (notifier_ && !hungUpPause_.isActive()) notifier_->setEnabled(true);
}

void PortReader::Woken() {
  if (ReadWaiting() > 0) {
    emptyWakes_ = 0;
    return;
  }
  // One empty wake can be a race; a second in a row is a line that hung up.
  if (++emptyWakes_ < 2 || !notifier_) return;
  notifier_->setEnabled(false);
  hungUpPause_.start();
}

size_t PortReader::ReadWaiting() {
  size_t moved = 0;
  std::string piece;
  int count = 0;  // bytes known to wait; asked again once they are read
  while (moved < kMaxBytesPerWake) {
    if (count <= 0) count = link_.InCount();
    if (count <= 0) break;
    link_.Receive(std::min(count, kPieceMax), piece);
    if (piece.empty()) break;
    const Arrival arrival = Arrival::Now();
    count -= int(piece.size());
    moved += piece.size();
    response_.Received(piece, arrival.monotonic);
    if (OnBytes) OnBytes(piece, arrival);
  }
  if (moved != 0 && OnReadEnd) OnReadEnd();
  return moved;
}
