/*
 * Runs a terminal window's capture to disk and its one-off saves of the bytes already held. Menu
 * actions lead to Start and Stop, which drive the intake's capture writer, or to SaveHistory,
 * which copies the history and writes it on a thread of its own. Outcomes gather in saveText_,
 * saveError_ and startError_, and FileText and TroubleText turn them into status text on request.
 * Results from other threads are posted back to this object's thread, so Changed and the text
 * members are touched only there.
 */
#include "terminal/capturecontrol.h"

#include "views/viewmenu.h"

#include <QAction>
#include <QFileDialog>
#include <filesystem>
#include <stdexcept>

#include "capture/historypcapng.h"
#include "intake/intake.h"
#include "kinicomp/resolveininame.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/filename.h"
#include "platform/forms/inifile.h"

// The handlers hang on triggered, which setChecked does not emit, so restoring a check from the
// INI file or correcting one in code neither writes a setting nor starts a capture. The Log and
// Pcapng checks are read in Start, so changing one during a capture takes effect with the next.
CaptureControl::CaptureControl(QWidget& window, Intake& intake,
                               std::function<std::string()> windowName, std::function<int()> port)
    : QObject(&window),
      window_(window),
      intake_(intake),
      windowName_(std::move(windowName)),
      port_(std::move(port)),
      captureAction_(new QAction("Ca&pture to File...", this)),
      logAction_(new QAction("Capture L&og (.log)", this)),
      pcapngAction_(new QAction("&Wireshark (.pcapng)", this)),
      saveHistoryAction_(new QAction("Save as Wires&hark Capture...", this)) {
  captureAction_->setCheckable(true);
  logAction_->setCheckable(true);
  logAction_->setChecked(Setting("Log", "0") == "1");
  pcapngAction_->setCheckable(true);
  pcapngAction_->setChecked(Setting("Pcapng", "1") == "1");
  connect(captureAction_, &QAction::triggered, this, [this](bool on) { CaptureTriggered(on); });
  connect(logAction_, &QAction::triggered, this,
          [this](bool on) { StoreSetting("Log", on ? "1" : "0"); });
  connect(pcapngAction_, &QAction::triggered, this,
          [this](bool on) { StoreSetting("Pcapng", on ? "1" : "0"); });
  connect(saveHistoryAction_, &QAction::triggered, this, [this] { SaveHistoryTriggered(); });
  // A failure on the writer's thread is shown by the window's.
  intake_.Capture().OnFailure = [this] { QMetaObject::invokeMethod(this, [this] { Changed(); }); };
}

// Waits for a save still being written, since its thread uses this object and destroying a
// joinable std::thread ends the program.
CaptureControl::~CaptureControl() {
  if (saver_.joinable()) saver_.join();
}

// Port 3 gives the name "port3"; the device stays empty while nobody has set Device.
PcapngInterface CaptureControl::Interface() const {
  return {"port" + std::to_string(port_()), Device ? Device() : ""};
}

void CaptureControl::SaveHistoryTriggered() {
  const std::string name = CaptureBaseName(port_(), std::chrono::system_clock::now()) + ".pcapng";
  const QString path =
      QFileDialog::getSaveFileName(&window_, "Save as Wireshark Capture",
                                   FileNameToQString(Setting("SaveFolder", ".") + "/" + name),
                                   "Wireshark captures (*.pcapng);;All files (*)");
  if (path.isEmpty()) return;
  const std::string chosen = FileNameFromQString(path);
  // The folder is remembered before the write begins, so it is kept even if the save then fails.
  StoreSetting("SaveFolder", std::filesystem::path(chosen).parent_path().string());
  SaveHistory(chosen);
}

// A call during a running save is dropped without a message. The menu entry is disabled meanwhile,
// but this method is public and has to check for itself.
void CaptureControl::SaveHistory(const std::string& path) {
  if (Saving()) return;
  // A finished thread stays joinable until joined, and assigning over it would end the program.
  // This join is short, because Saving() has just shown that the writing is done.
  if (saver_.joinable()) saver_.join();
  // The copies are taken here; the thread reads nothing of the window's.
  HistoryForPcapng history = TakeHistoryForPcapng(
      intake_.Bytes(), intake_.Decoding() ? &intake_.Monitor() : nullptr, Interface());
  // "/tmp/a.pcapng" gives "a.pcapng". Without a slash find_last_of returns npos, and adding 1
  // wraps to 0, which keeps the whole name.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  saveText_ = "saving " + name;
  saveError_.clear();
  // Reset before the thread starts, or Saving() would still see the previous save's result.
  saveDone_ = false;
  saveHistoryAction_->setEnabled(false);
  Changed();
  saver_ = std::thread([this, history = std::move(history), path, name] {
    std::string error;
    const long long packets = WriteHistoryPcapng(history, path, error);
    // A negative packet count means failure: the text is emptied and the error takes its place in
    // TroubleText.
    std::string text = packets < 0 ? "" : "saved " + name;
    saveDone_ = true;
    // Queued to this object's thread, where the text members and the action may be changed. The
    // strings are captured by copy because the thread's locals are gone by then.
    QMetaObject::invokeMethod(this, [this, text, error] {
      saveText_ = text;
      saveError_ = error;
      saveHistoryAction_->setEnabled(true);
      Changed();
    });
  });
}

// The name is asked for and the file opened on each call, so a changed window name moves to its
// own section at once.
std::string CaptureControl::Setting(const std::string& key, const std::string& fallback) const {
  return TIniFile(ResolveIniName("", ".ini")).ReadString(windowName_() + "-Capture", key, fallback);
}

void CaptureControl::StoreSetting(const std::string& key, const std::string& value) const {
  TIniFile(ResolveIniName("", ".ini")).WriteString(windowName_() + "-Capture", key, value);
}

void CaptureControl::CaptureTriggered(bool on) {
  if (!on) {
    Stop();
    return;
  }
  const QString folder = QFileDialog::getExistingDirectory(
      &window_, "Capture to Folder", FileNameToQString(Setting("Folder", ".")));
  // The click has already set the check, so cancelling the dialog must take it back.
  if (folder.isEmpty()) {
    captureAction_->setChecked(false);
    return;
  }
  StoreSetting("Folder", FileNameFromQString(folder));
  if (!Start(FileNameFromQString(folder))) MessageDlg(TroubleText(), mtWarning, {mbOK}, 0);
}

const CaptureWriter& CaptureControl::Writer() const {
  return intake_.Capture();
}

// Ends a running capture first, so calling it again moves on to a new file. The check on the menu
// entry follows what is really running, whether the user or a caller asked for the start.
bool CaptureControl::Start(const std::string& folder) {
  intake_.StopCapture();
  lostShown_ = 0;
  startError_.clear();
  std::error_code ignored;
  // Its error can be ignored because the is_directory test below decides, and that also accepts a
  // folder which was there before.
  std::filesystem::create_directories(folder, ignored);
  if (!std::filesystem::is_directory(folder, ignored)) {
    startError_ = "cannot make the folder " + folder;
  } else {
    const std::string base = CaptureBaseName(port_(), std::chrono::system_clock::now());
    std::string error;
    // The choice goes to the writer before StartCapture; nullopt clears the interface left by an
    // earlier capture.
    if (pcapngAction_->isChecked())
      intake_.Capture().SetPcapng(Interface());
    else
      intake_.Capture().SetPcapng(std::nullopt);
    if (!intake_.StartCapture(folder, base, logAction_->isChecked(), error)) startError_ = error;
  }
  captureAction_->setChecked(Running());
  Changed();
  return Running();
}

void CaptureControl::Stop() {
  intake_.StopCapture();
  captureAction_->setChecked(false);
  Changed();
}

// Compares the sum of lost bytes and lost log lines with the sum last reported, so a repaint
// without new losses costs no status update.
void CaptureControl::NoteLost() {
  if (Running() && Writer().Lost() + Writer().LostLines() != lostShown_) Changed();
}

// A running capture's file takes precedence; the text of a save shows only while no capture runs.
std::string CaptureControl::FileText() const {
  if (!Running()) return saveText_;
  const std::string& path = Writer().BinPath();
  return path.substr(path.find_last_of('/') + 1);
}

// The first match wins: a failed save, a failed start, a writer error, then mere losses. The first
// two stay until the next save or start clears them. With 512 bytes lost and no error the text is
// "capture: disk behind, 512 bytes not written".
std::string CaptureControl::TroubleText() const {
  if (!saveError_.empty()) return "save: " + saveError_;
  if (!startError_.empty()) return "capture: " + startError_;
  if (!Running()) return {};
  std::string lost = std::to_string(Writer().Lost()) + " bytes not written";
  if (Writer().LostLines() != 0)
    lost += ", " + std::to_string(Writer().LostLines()) + " log lines not written";
  if (const std::string error = Writer().Error(); !error.empty())
    return "capture failed: " + error + ", " + lost;
  if (Writer().Lost() + Writer().LostLines() != 0) return "capture: disk behind, " + lost;
  return {};
}

// lostShown_ is updated before the callback, so NoteLost stays quiet until the sum changes again.
void CaptureControl::Changed() {
  lostShown_ = Writer().Lost() + Writer().LostLines();
  if (OnChanged) OnChanged();
}

void AddCaptureEntries(const CaptureControl& capture, ViewMenu& menu) {
  menu.AddAction(capture.CaptureAction());
  menu.AddAction(capture.LogAction());
  menu.AddAction(capture.PcapngAction());
  menu.AddAction(capture.SaveHistoryAction());
}
