#pragma once
// The program on Xvfb with openbox, both windows wide enough for their whole
// status line, read as a screen reader reads it (AccessibilityBus).

#include <QDeadlineTimer>
#include <QThread>
#include <optional>
#include <string>
#include <vector>

#include "desktop/accessibility.h"
#include "desktop/varvikdesktop.h"

class StatusLineOnDesktop : public VarvikDesktop {
 protected:
  void SetUp() override {
    VarvikDesktop::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(accessibility_.Start(session_.Environment())) << accessibility_.Error();
    WriteIni("Com485_1-Params", "Port", "4");
    // Wide enough for the whole text beside the repeat control.
    WriteIni("Pos", "Form1", "10,100,940,400");
    WriteIni("Pos", "Form1_1", "960,100,940,400");
  }
  QProcessEnvironment VarvikEnvironment() const override {
    return accessibility_.Environment(session_.Environment());
  }

  // Starts the program and waits (bounded) for both windows to show.
  void StartAndWaitForWindows() {
    StartVarvik();
    ASSERT_TRUE(WaitForVisibleWindows(2, shown_));
    const auto root = accessibility_.WaitForProgram(VarvikPid());
    ASSERT_TRUE(root) << "the program shows nothing on the accessibility bus";
    root_ = *root;
  }

  // The status line of the window on port: the label that starts "Port <port> ".
  std::optional<AccessibleObject> StatusLine(int port) const {
    const QString start = QString("Port %1 ").arg(port);
    const auto found = accessibility_.FindAll(root_, [&](const AccessibleObject& object) {
      return accessibility_.Role(object) == "label" &&
             accessibility_.Name(object).startsWith(start);
    });
    if (found.size() != 1) return std::nullopt;
    return found.front();
  }

  // Waits (bounded) until the status line of port shows a text with part in
  // it; false with the last text seen in shown.
  bool StatusShows(int port, const std::string& part, std::string& shown,
                   int timeoutMs = 10000) const {
    QDeadlineTimer deadline(timeoutMs);
    do {
      const auto line = StatusLine(port);
      shown = line ? accessibility_.Name(*line).toStdString() : "(no status line)";
      if (shown.find(part) != std::string::npos) return true;
      QThread::msleep(100);
    } while (!deadline.hasExpired());
    return false;
  }

  // The window (top level) that holds object, found by its bounds.
  std::optional<AccessibleObject> WindowAround(const QRect& bounds) const {
    for (const AccessibleObject& window : accessibility_.Children(root_))
      if (accessibility_.Extents(window).contains(bounds)) return window;
    return std::nullopt;
  }

  AccessibilityBus accessibility_;
  AccessibleObject root_;
  std::vector<XWindowId> shown_;
};
