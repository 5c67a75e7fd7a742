#pragma once
// Makes a copy's text on a worker thread, behind the threads that hand
// received bytes on, and hands it back on the thread of the object that
// started it: to `done` once made, or to `failed` when the text needs more
// memory than is free. A newer Start, Drop or the end of the copier drops a
// copy still being made: neither is called for it.

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <thread>

class BackgroundCopy {
 public:
  // `make` runs on the worker and may give up early once its token asks it to stop.
  using Make = std::function<QByteArray(std::stop_token)>;

  // Waits for a copy still being made to stop, then starts this one; `done`
  // and `failed` run on the thread of `context`, which owns the copier.
  void Start(QObject* context, Make make, std::function<void(const QByteArray&)> done,
             std::function<void()> failed);
  // Drops a copy still being made, without waiting for its worker.
  void Drop();

 private:
  uint64_t ticket_ = 0;  // of the newest copy; a copy with another is dropped
  std::jthread worker_;
};

// Puts `utf8` on the clipboard as plain text.
void PutOnClipboard(const QByteArray& utf8);
