#pragma once
// A fixture for tests of the link: a temporary folder as the current
// directory, holding the program's INI file (so the link's dialog loads and
// stores there); port numbers mapped to test devices; every report of the
// links recorded; optionally the recording stand-ins in place of the port and
// the thread priority.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KParam/kcheckbox.h"
#include "com485/com485.h"
#include "com485/linkplatform.h"
#include "platform/forms/inifile.h"
#include "platform/forms/program.h"
#include "platform/forms/scriptedmessages.h"
#include "recordingport.h"
#include "serial_pty.h"
#include "support/separators.h"

class LinkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    iniPath_ = std::filesystem::path(ProgramFileName()).stem().string() + ".ini";
    std::ofstream(iniPath_).flush();
    LinkPlatform platform;
    platform.NewPort = [this]() -> std::unique_ptr<SerialPort> {
      if (!recording_) return CreateSerialPort();
      auto port = std::make_unique<RecordingPort>(calls_);
      recorded_ = port.get();
      return port;
    };
    platform.NewThreadPriority = [this]() -> std::unique_ptr<ThreadPriority> {
      if (!recording_) return CreateThreadPriority();
      return std::make_unique<RecordingPriority>(calls_);
    };
    platform.DevicePath = [this](int port) {
      return devices_.count(port) ? devices_.at(port) : "/nonexistent/tty" + std::to_string(port);
    };
    platform.ReportTap = [this](int kind, const std::string& text) {
      (kind == kCommunicationError ? errors_ : debugs_).push_back(text);
      // The link reads what its receive thread took from the port: its reads
      // join the port's calls as "read" and the bytes.
      if (const auto at = text.find(":Read : "); recording_ && at != std::string::npos)
        calls_.push_back("read " + text.substr(at + 8));
      if (OnReport) OnReport();
    };
    previousPlatform_ = SetLinkPlatform(platform);
  }

  void TearDown() override {
    links_.clear();  // they store their settings as they go
    SetLinkPlatform(previousPlatform_);
    QDir::setCurrent(previousDir_);
  }

  // A new link whose port number opens device.
  TCom485* NewLink() {
    links_.push_back(std::make_unique<TCom485>(nullptr));
    return links_.back().get();
  }
  void DestroyLinks() { links_.clear(); }
  // Port number port opens device from now on.
  void MapPort(int port, const std::string& device) { devices_[port] = device; }
  // Links created from now on get RecordingPort and RecordingPriority.
  void Record() { recording_ = true; }

  std::string ReadIni(const std::string& section, const std::string& key) const {
    return TIniFile(iniPath_).ReadString(section, key, "<absent>");
  }
  void WriteIni(const std::string& section, const std::string& key, const std::string& value) {
    TIniFile(iniPath_).WriteString(section, key, value);
  }
  void ClearRecords() {
    errors_.clear();
    debugs_.clear();
    calls_.clear();
  }

  // Waits until link has count bytes waiting (a pty hands bytes over
  // asynchronously); gives the count last seen.
  static int WaitForInCount(TCom485& link, int count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int waiting = link.InCount();
    while (waiting < count && std::chrono::steady_clock::now() < end) {
      usleep(1000);
      waiting = link.InCount();
    }
    return waiting;
  }

  // Runs after each report is recorded.
  std::function<void()> OnReport;
  SeparatorScope separators_{'.', ','};
  std::vector<std::string> errors_;  // error reports, with their prefix
  std::vector<std::string> debugs_;  // debug reports, with their prefix
  CallLog calls_;                    // what the recording stand-ins were asked
  RecordingPort* recorded_ = nullptr;

 private:
  QTemporaryDir dir_;
  QString previousDir_;
  std::string iniPath_;
  LinkPlatform previousPlatform_;
  std::map<int, std::string> devices_;
  bool recording_ = false;
  std::vector<std::unique_ptr<TCom485>> links_;
};

// Ports 3 and 4 on two ptys, and message boxes answered by the test.
class LinkOnPtys : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    MapPort(3, pty3.path());
    MapPort(4, pty4.path());
  }

  PtyPair pty3, pty4;
  ScriptedMessageBoxes boxes;
};
