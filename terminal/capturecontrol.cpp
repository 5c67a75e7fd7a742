#include "terminal/capturecontrol.h"

#include "views/viewmenu.h"

#include <QAction>
#include <QFileDialog>
#include <filesystem>
#include <stdexcept>

#include "intake/intake.h"
#include "kinicomp/resolveininame.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/filename.h"
#include "platform/forms/inifile.h"

CaptureControl::CaptureControl(QWidget& window, Intake& intake,
                               std::function<std::string()> windowName, std::function<int()> port)
    : QObject(&window),
      window_(window),
      intake_(intake),
      windowName_(std::move(windowName)),
      port_(std::move(port)),
      captureAction_(new QAction("Ca&pture to File...", this)),
      logAction_(new QAction("Capture L&og (.log)", this)) {
  captureAction_->setCheckable(true);
  logAction_->setCheckable(true);
  logAction_->setChecked(Setting("Log", "0") == "1");
  connect(captureAction_, &QAction::triggered, this, [this](bool on) { CaptureTriggered(on); });
  connect(logAction_, &QAction::triggered, this,
          [this](bool on) { StoreSetting("Log", on ? "1" : "0"); });
  // A failure on the writer's thread is shown by the window's.
  intake_.Capture().OnFailure = [this] { QMetaObject::invokeMethod(this, [this] { Changed(); }); };
}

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

bool CaptureControl::Start(const std::string& folder) {
  intake_.StopCapture();
  lostShown_ = 0;
  startError_.clear();
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  if (!std::filesystem::is_directory(folder, ignored)) {
    startError_ = "cannot make the folder " + folder;
  } else {
    const std::string base = CaptureBaseName(port_(), std::chrono::system_clock::now());
    std::string error;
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

void CaptureControl::NoteLost() {
  if (Running() && Writer().Lost() + Writer().LostLines() != lostShown_) Changed();
}

std::string CaptureControl::FileText() const {
  if (!Running()) return {};
  const std::string& path = Writer().BinPath();
  return path.substr(path.find_last_of('/') + 1);
}

std::string CaptureControl::TroubleText() const {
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

void CaptureControl::Changed() {
  lostShown_ = Writer().Lost() + Writer().LostLines();
  if (OnChanged) OnChanged();
}

void AddCaptureEntries(const CaptureControl& capture, ViewMenu& menu) {
  menu.AddAction(capture.CaptureAction());
  menu.AddAction(capture.LogAction());
}
