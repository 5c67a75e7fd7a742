#pragma once
// A terminal window's capture to file: two entries for the views' context
// menu (capture on and off, with a .log or not), the start that --capture
// asks for, and the capture's part of the status line. Settings in the INI
// file, section "<window name>-Capture": Log (0/1, default 0: a .log beside
// the .bin) and Folder (the folder chosen last).

#include <QObject>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "capture/capturewriter.h"

class Intake;
class QAction;
class QWidget;
class ViewMenu;

class CaptureControl : public QObject {
 public:
  // For window, whose link's port number port() gives and whose intake writes the files.
  CaptureControl(QWidget& window, Intake& intake, std::function<std::string()> windowName,
                 std::function<int()> port);

  // "Ca&pture to File...": checked while capturing; checking it asks for a folder.
  QAction* CaptureAction() const { return captureAction_; }
  // "Capture L&og (.log)": whether a capture writes the .log too.
  QAction* LogAction() const { return logAction_; }

  // Starts capturing into folder (made when missing); false with the reason
  // on the status line.
  bool Start(const std::string& folder);
  void Stop();
  bool Running() const { return Writer().Running(); }
  const CaptureWriter& Writer() const;

  // For the status line: the file being written, or empty.
  std::string FileText() const;
  // For the status line: why capturing failed or loses bytes, or empty.
  std::string TroubleText() const;
  // The status text may have changed; also when bytes were not written.
  std::function<void()> OnChanged;
  // For the owner's repaint: tells OnChanged when more bytes were not written.
  void NoteLost();

 private:
  void CaptureTriggered(bool checked);
  std::string Setting(const std::string& key, const std::string& fallback) const;
  void StoreSetting(const std::string& key, const std::string& value) const;
  void Changed();

  QWidget& window_;
  Intake& intake_;
  std::function<std::string()> windowName_;
  std::function<int()> port_;
  QAction* captureAction_;
  QAction* logAction_;
  std::string startError_;
  std::uint64_t lostShown_ = 0;
};

// Puts the capture entries into the views' context menu, after its own entries.
void AddCaptureEntries(const CaptureControl& capture, ViewMenu& menu);
