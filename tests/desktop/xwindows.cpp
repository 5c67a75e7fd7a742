/*
 * Observes and drives the windows of an X display in two ways. Titles, geometry, process ids and
 * the close request go over the object's own Xlib connection, where Cardinals does the property
 * reading for most queries. Keys, clicks and screenshots run xdotool or import as separate
 * processes that connect to name_ themselves. Without a connection the Xlib methods return empty
 * results or do nothing.
 */
#include "desktop/xwindows.h"

// Qt's headers come before Xlib's, whose macros (Bool, Status) they cannot take.
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A window may vanish between listing and reading it: errors are ignored,
// never fatal.
int IgnoreError(Display*, XErrorEvent*) {
  return 0;
}

// Runs an X tool on display to its end (bounded); whether it succeeded.
bool RunTool(const std::string& display, const QString& program, const QStringList& args) {
  QProcess tool;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", QString::fromStdString(display));
  tool.setProcessEnvironment(environment);
  // The tool's own messages land in the test's output, which helps to explain a false result.
  tool.setProcessChannelMode(QProcess::ForwardedChannels);
  tool.start(program, args);
  // Also false when the program could not be started, so a missing tool counts as a failure.
  if (!tool.waitForFinished(30000)) {
    tool.kill();
    tool.waitForFinished();
    return false;
  }
  return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

}  // namespace

XWindows::XWindows(const std::string& display) : name_(display) {
  // The handler holds for the whole process and stays after this object is gone. Xlib's default
  // handler would exit the test on the first error, such as a BadWindow.
  XSetErrorHandler(IgnoreError);
  display_ = XOpenDisplay(display.c_str());
}

XWindows::~XWindows() {
  if (display_) XCloseDisplay(display_);
}

// An absent property, one of another format and a missing connection all give an empty list, so
// callers cannot tell them apart.
std::vector<long> XWindows::Cardinals(XWindowId window, const char* property) const {
  std::vector<long> values;
  if (!display_) return values;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units, so at most 1024 values are read and a longer list is
  // cut.
  if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0, 1024, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands 32-bit items over as longs.
    const long* items = reinterpret_cast<const long*>(data);
    values.assign(items, items + count);
  }
  if (data) XFree(data);
  return values;
}

bool XWindows::WindowManagerRunning() const {
  return display_ && !Cardinals(DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK").empty();
}

std::vector<XWindowId> XWindows::VisibleWindowsOf(long long pid) const {
  std::vector<XWindowId> windows;
  if (!display_) return windows;
  for (const long window : Cardinals(DefaultRootWindow(display_), "_NET_CLIENT_LIST")) {
    // A window that does not state its process id has no value here and is passed over.
    const std::vector<long> owner = Cardinals(XWindowId(window), "_NET_WM_PID");
    XWindowAttributes attributes{};
    if (owner.size() == 1 && owner[0] == pid &&
        XGetWindowAttributes(display_, XWindowId(window), &attributes) &&
        attributes.map_state == IsViewable)
      windows.push_back(XWindowId(window));
  }
  return windows;
}

XWindowId XWindows::WaitForWindow(long long pid, const std::string& title, int timeoutMs) const {
  QDeadlineTimer deadline(timeoutMs);
  // The windows are looked at once even with a time-out of 0. The title must match in full; of
  // several equal ones the first in the client list wins.
  do {
    for (const XWindowId window : VisibleWindowsOf(pid)) {
      if (Title(window) == title) return window;
    }
    QThread::msleep(50);
  } while (!deadline.hasExpired());
  return 0;
}

std::string XWindows::Title(XWindowId window) const {
  if (!display_) return {};
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // Here 4096 units of 32 bits allow 16384 bytes. Only a property of type UTF8_STRING is taken;
  // otherwise the title stays empty.
  if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 4096,
                         False, XInternAtom(display_, "UTF8_STRING", False), &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 8)
    title.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  return title;
}

QRect XWindows::OuterGeometry(XWindowId window) const {
  XWindowAttributes attributes{};
  if (!display_ || !XGetWindowAttributes(display_, window, &attributes)) return {};
  int x = 0, y = 0;
  Window child = 0;
  // The attributes give a position relative to the parent, which under a window manager is usually
  // the frame, so the client's origin is translated to the root.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  std::vector<long> frame = Cardinals(window, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
  // A window without frame extents gets four zeros and so its bare bounds. With a client of
  // 800x600 at (101, 120) and extents 1, 1, 20, 5 the result is 802x625 at (100, 100).
  frame.resize(4, 0);
  return QRect(int(x - frame[0]), int(y - frame[2]), int(attributes.width + frame[0] + frame[1]),
               int(attributes.height + frame[2] + frame[3]));
}

void XWindows::Close(XWindowId window) const {
  if (!display_) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // a request from the user
  // The request goes to the root window with these masks because that is where the window manager
  // listens; the window itself is not the receiver.
  XSendEvent(display_, DefaultRootWindow(display_), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // No reply is awaited, so without the flush the event could stay in Xlib's buffer.
  XFlush(display_);
}

bool XWindows::SendKeys(XWindowId window, const std::string& keys) const {
  const QString id = QString::number(window);
  // With --sync xdotool waits for the activation before it types. Each part of keys between spaces
  // becomes one keystroke argument: "alt+o" stays one chord, "a b c" becomes three.
  QStringList args = {"windowactivate", "--sync", id, "key", "--clearmodifiers"};
  args += QString::fromStdString(keys).split(' ', Qt::SkipEmptyParts);
  return RunTool(name_, "xdotool", args);
}

bool XWindows::Click(int x, int y) const {
  return RunTool(name_, "xdotool",
                 {"mousemove", "--sync", QString::number(x), QString::number(y), "click", "1"});
}

bool XWindows::Screenshot(const std::string& path) const {
  return RunTool(name_, "import", {"-window", "root", QString::fromStdString(path)});
}
