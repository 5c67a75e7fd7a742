/*
 * Ties a link's connection event to a window's caption and read timer. The plain caption is copied
 * once, at the call, so a caption set later is overwritten at the next change.
 */
#include "app/followconnection.h"

#include <QTimer>

#include "com485/com485.h"
#include "platform/forms/form.h"

namespace {

constexpr int kReconnectedShownMs = 5000;

}  // namespace

void FollowConnection(TForm& window, TCom485& link, QTimer& readTimer) {
  const std::string caption = window.Caption();
  auto* plain = new QTimer(&window);
  plain->setSingleShot(true);
  plain->setInterval(kReconnectedShownMs);
  QObject::connect(plain, &QTimer::timeout, &window,
                   [&window, caption] { window.SetCaption(caption); });
  link.OnConnectionChange = [&window, &link, &readTimer, plain, caption](QObject*) {
    // A return to the plain caption still pending from a reconnection would otherwise wipe out " -
    // disconnected".
    plain->stop();
    if (link.Disconnected())
      readTimer.stop();
    else
      readTimer.start();
    if (link.Disconnected()) {
      window.SetCaption(caption + " - disconnected");
    } else if (link.Opened()) {
      window.SetCaption(caption + " - reconnected");
      plain->start();
    } else {
      window.SetCaption(caption);
    }
  };
}
