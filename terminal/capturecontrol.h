#pragma once
// A terminal window's capture to file: four entries for the views' context
// menu (capture on and off, with a .log or not, with a .pcapng or not, and
// saving what the window holds as pcapng), the start that --capture
// asks for, and the capture's part of the status line. Settings in the INI
// file, section "<window name>-Capture": Log (0/1, default 0: a .log beside
// the .bin), Pcapng (0/1, default 1: a .pcapng for Wireshark beside it),
// Folder (the folder chosen last) and SaveFolder (where a save went last).

#include <QObject>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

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
  ~CaptureControl() override;

  // "Ca&pture to File...": checked while capturing; checking it asks for a folder.
  QAction* CaptureAction() const { return captureAction_; }
  // "Capture L&og (.log)": whether a capture writes the .log too.
  QAction* LogAction() const { return logAction_; }
  // "&Wireshark (.pcapng)": whether a capture writes the .pcapng too.
  QAction* PcapngAction() const { return pcapngAction_; }
  // The link's device, for the pcapng's interface description.
  std::function<std::string()> Device;
  // "Save as &Wireshark Capture...": the bytes the window holds, as pcapng,
  // written in the background; the folder chosen last is kept as SaveFolder.
  QAction* SaveHistoryAction() const { return saveHistoryAction_; }
  // Saves the history to path in the background; the status line tells the outcome.
  void SaveHistory(const std::string& path);
  bool Saving() const { return saver_.joinable() && !saveDone_; }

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
  void SaveHistoryTriggered();
  PcapngInterface Interface() const;
  std::string Setting(const std::string& key, const std::string& fallback) const;
  void StoreSetting(const std::string& key, const std::string& value) const;
  void Changed();

  QWidget& window_;
  Intake& intake_;
  std::function<std::string()> windowName_;
  std::function<int()> port_;
  QAction* captureAction_;
  QAction* logAction_;
  QAction* pcapngAction_;
  QAction* saveHistoryAction_;
  std::thread saver_;
  std::atomic<bool> saveDone_{false};
  std::string saveText_;  // "saving NAME" while it lasts, then what came of it
  std::string saveError_;
  std::string startError_;
  std::uint64_t lostShown_ = 0;
};

// Puts the capture entries into the views' context menu, after its own entries.
void AddCaptureEntries(const CaptureControl& capture, ViewMenu& menu);
