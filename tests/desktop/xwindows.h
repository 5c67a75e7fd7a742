#pragma once
// What a person sees on an X display, read through Xlib: the windows a
// process shows, their titles and outer bounds (frame included), and the
// window manager's close; keys are typed through xdotool.

#include <QRect>
#include <string>
#include <vector>

using XWindowId = unsigned long;

class XWindows {
 public:
  // Connects to display (":<n>"); Connected() tells whether it worked.
  explicit XWindows(const std::string& display);
  ~XWindows();
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;

  bool Connected() const { return display_ != nullptr; }
  // Whether a window manager has announced itself on the root window.
  bool WindowManagerRunning() const;
  // The windows the window manager manages that pid shows now (mapped).
  std::vector<XWindowId> VisibleWindowsOf(long long pid) const;
  // The first of them whose title is title, waiting up to timeoutMs; 0 if none.
  XWindowId WaitForWindow(long long pid, const std::string& title, int timeoutMs = 30000) const;
  // The window's title (UTF-8).
  std::string Title(XWindowId window) const;
  // The bounds of the window with its frame, in screen pixels.
  QRect OuterGeometry(XWindowId window) const;
  // Asks the window manager to close the window, as its close box does.
  void Close(XWindowId window) const;
  // Activates the window and types keys ("alt+o", "Return", "a b c") with xdotool.
  bool SendKeys(XWindowId window, const std::string& keys) const;
  // Clicks the left button at (x, y) of the screen.
  bool Click(int x, int y) const;
  // Saves the whole screen as an image file (PNG by its suffix), with import.
  bool Screenshot(const std::string& path) const;

 private:
  std::vector<long> Cardinals(XWindowId window, const char* property) const;

  std::string name_;
  struct _XDisplay* display_ = nullptr;
};
