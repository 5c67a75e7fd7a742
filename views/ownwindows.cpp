/*
 * Titles a window after its link's port and places it next to the terminal window, within the
 * screen.
 */
#include "views/ownwindows.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "com485/com485.h"

QString PortTitle(const QString& title, int port) {
  return QString("%1 \u2013 port %2").arg(title).arg(port);
}

void FollowPortInTitle(QWidget& window, const QString& title, const TCom485& link) {
  const auto retitle = [&window, title, &link] {
    window.setWindowTitle(PortTitle(title, link.Port()));
  };
  retitle();
  // With `window` as context, the connection ends when either object is destroyed, so the
  // references captured by the lambda are not used afterwards.
  QObject::connect(&link, &TCom485::PortChanged, &window, retitle);
}

QPoint BesidePosition(const QRect& terminal, const QSize& size, const QRect& screen) {
  const int roomRight = screen.right() - terminal.right();
  const int roomLeft = terminal.left() - screen.left();
  int left = terminal.right() + 1;
  // With 120 pixels free at the right and 1000 at the left, a window 300 wide goes left; if
  // neither side fits it, the roomier one wins, and the right on a tie.
  if (size.width() > roomRight && (size.width() <= roomLeft || roomLeft > roomRight))
    left = terminal.left() - size.width();
  // The inner max keeps clamp's bounds in order for a window wider than the screen, which then
  // starts at the screen's left edge.
  left =
      std::clamp(left, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
  const int top = std::clamp(terminal.top(), screen.top(),
                             std::max(screen.top(), screen.bottom() + 1 - size.height()));
  return {left, top};
}

void ShowBeside(QWidget& window, const QWidget& terminal) {
  // Until it has been placed, by us or by the person moving it.
  if (!window.testAttribute(Qt::WA_Moved) && terminal.screen()) {
    // Its frame is not known before it shows: the terminal's is the likely one.
    const QSize frame = terminal.frameGeometry().size() - terminal.geometry().size();
    window.move(BesidePosition(terminal.frameGeometry(), window.size() + frame,
                               terminal.screen()->availableGeometry()));
  }
  window.show();
  window.raise();
  window.activateWindow();
}
