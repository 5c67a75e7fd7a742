/*
 * Turns each connection change of a link into a word on the status line, with one single-shot
 * timer that takes "reconnected" away again.
 */
#include "terminal/followconnection.h"

#include <QTimer>

#include "com485/com485.h"
#include "terminal/statusline.h"

namespace {

constexpr int kReconnectedShownMs = 5000;

}  // namespace

void FollowConnection(TCom485& link, StatusLine& status, QObject& context) {
  auto* plain = new QTimer(&context);
  plain->setSingleShot(true);
  plain->setInterval(kReconnectedShownMs);
  QObject::connect(plain, &QTimer::timeout, &context, [&status] { status.SetConnectionText({}); });
  link.OnConnectionChange = [&link, &status, plain](QObject*) {
    // A drop within those five seconds would otherwise have its "disconnected" wiped by the timer
    // still running.
    plain->stop();
    if (link.Disconnected()) {
      status.SetConnectionText("disconnected");
    } else if (link.Opened()) {
      status.SetConnectionText("reconnected");
      plain->start();
    } else {
      status.SetConnectionText({});
    }
  };
}
