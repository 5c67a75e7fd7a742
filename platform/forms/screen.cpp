/*
 * Gives the primary screen's full and available size, asked from Qt at each call unless a scripted
 * size is in force. The script is one shared record that ScriptedScreenSize fills when made and
 * puts back when destroyed, so nested objects must end in reverse order.
 */
#include "platform/forms/screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
struct Scripted {
  bool active = false;
  int width = 0, height = 0;
};
Scripted& Script() {
  static Scripted s;
  return s;
}

QSize PrimarySize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // A default QSize is -1 by -1, so without a primary screen the size functions return -1.
  return screen ? screen->size() : QSize();
}
QSize PrimaryAvailableSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableSize() : QSize();
}
}  // namespace

int ScreenWidth() {
  return Script().active ? Script().width : PrimarySize().width();
}
int ScreenHeight() {
  return Script().active ? Script().height : PrimarySize().height();
}

int AvailableScreenWidth() {
  return Script().active ? Script().width : PrimaryAvailableSize().width();
}
int AvailableScreenHeight() {
  return Script().active ? Script().height : PrimaryAvailableSize().height();
}

ScriptedScreenSize::ScriptedScreenSize(int width, int height)
    : hadSize_(Script().active), savedWidth_(Script().width), savedHeight_(Script().height) {
  Script() = {true, width, height};
}

ScriptedScreenSize::~ScriptedScreenSize() {
  // The flag goes back with the sizes: when an inner 800 by 600 script ends, an outer 1024 by 768
  // one is in force again.
  Script() = {hadSize_, savedWidth_, savedHeight_};
}
