/*
 * Makes one copy at a time on a worker thread and posts the outcome to the context's event loop.
 * The ticket is touched on that thread alone, so it needs no lock.
 */
#include "views/backgroundcopy.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <new>

#include "platform/serial/threadpriority.h"

void BackgroundCopy::Start(QObject* context, Make make, std::function<void(const QByteArray&)> done,
                           std::function<void()> failed) {
  // Raised first, so that a result the old worker has already posted no longer matches.
  const uint64_t ticket = ++ticket_;
  worker_ = {};  // stops a copy still being made and waits for it
  const auto current = [this, ticket] { return ticket == ticket_; };
  worker_ = std::jthread([context, current, make = std::move(make), done = std::move(done),
                          failed = std::move(failed)](std::stop_token stop) {
    LowerCallingThreadForLongWork();
    QByteArray utf8;
    bool made = true;
    // Running out of memory becomes a call to failed; an exception leaving the thread would end
    // the program.
    try {
      utf8 = make(stop);
    } catch (const std::bad_alloc&) {
      made = false;
    }
    if (stop.stop_requested()) return;
    QMetaObject::invokeMethod(
        context,
        [current, made, utf8 = std::move(utf8), done, failed] {
          if (!current()) return;  // dropped
          if (made)
            done(utf8);
          else
            failed();
        },
        Qt::QueuedConnection);
  });
}

void BackgroundCopy::Drop() {
  ++ticket_;
  worker_.request_stop();
}

void PutOnClipboard(const QByteArray& utf8) {
  auto* data = new QMimeData;
  data->setData("text/plain;charset=utf-8", utf8);
  data->setData("text/plain", utf8);
  QApplication::clipboard()->setMimeData(data);
}
