#pragma once
// The built program on a real X server with a window manager: a fixture that
// starts Xvfb and openbox (XSession), rs485bus on nodes 3, 4 and 5 and a
// temporary working folder whose varvik.ini maps ports 3 and 4 to nodes 3
// and 4, runs varvik there on xcb and reads its windows (XWindows).

#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QTest>
#include <memory>

#include "desktop/xsession.h"
#include "desktop/xwindows.h"
#include "support/busfixture.h"

class VarvikDesktop : public BusFixture {
 protected:
  std::string IniBaseName() const override { return "varvik"; }

  void SetUp() override {
    ASSERT_TRUE(session_.Start()) << session_.Error();
    windows_ = std::make_unique<XWindows>(session_.Display());
    ASSERT_TRUE(windows_->Connected()) << "no connection to " << session_.Display();
    BusFixture::SetUp();
  }
  void TearDown() override {
    KillVarvik();
    BusFixture::TearDown();
  }

  // Starts the built program in the working folder on the session's display.
  void StartVarvik(const QStringList& args = {}) {
    varvik_.setWorkingDirectory(dir_.path());
    varvik_.setProcessChannelMode(QProcess::ForwardedChannels);
    StartChild(varvik_, VARVIK_PATH, args, VarvikEnvironment());
    ASSERT_TRUE(varvik_.waitForStarted(30000)) << varvik_.errorString().toStdString();
  }
  // The environment the program runs in: the session's display.
  virtual QProcessEnvironment VarvikEnvironment() const { return session_.Environment(); }
  long long VarvikPid() const { return varvik_.processId(); }
  // Waits (bounded) for the program to end; false if it still runs.
  bool WaitForEnd(int timeoutMs = 30000) {
    return varvik_.state() == QProcess::NotRunning || varvik_.waitForFinished(timeoutMs);
  }
  // Whether it ended by itself with status 0.
  bool EndedWithStatusZero() const {
    return varvik_.state() == QProcess::NotRunning &&
           varvik_.exitStatus() == QProcess::NormalExit && varvik_.exitCode() == 0;
  }
  void KillVarvik() {
    if (varvik_.state() == QProcess::NotRunning) return;
    varvik_.kill();
    varvik_.waitForFinished(30000);
  }

  // The program's window with this title, once it shows (bounded); 0 if none.
  XWindowId WaitForWindow(const std::string& title, int timeoutMs = 30000) const {
    return windows_->WaitForWindow(VarvikPid(), title, timeoutMs);
  }
  std::vector<XWindowId> VisibleWindows() const { return windows_->VisibleWindowsOf(VarvikPid()); }
  // Waits (bounded) until the program shows count windows; shown holds what
  // showed last. False if that never came.
  bool WaitForVisibleWindows(size_t count, std::vector<XWindowId>& shown,
                             int timeoutMs = 30000) const {
    return QTest::qWaitFor([&] { return (shown = VisibleWindows()).size() == count; }, timeoutMs);
  }

  XSession session_;
  std::unique_ptr<XWindows> windows_;
  QProcess varvik_;
};
