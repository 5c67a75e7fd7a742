/*
 * Applies changes to a running window's slave and stores them in its INI section. The setters copy
 * the current settings, alter the copy and hand it to Change, which updates the responder first
 * and the INI file second. The responder also reports each use of a counted fault through
 * OnFaultCounted; that starts a timer, and StoreFaultLeft then saves what is left. The responder
 * is held by reference and has to outlive this object.
 */
#include "device/slavesetup.h"

#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "platform/forms/dialogs.h"
#include "platform/forms/inifile.h"

SlaveSetup::SlaveSetup(DeviceResponder& responder, std::string iniPath, std::string formName)
    : responder_(responder), iniPath_(std::move(iniPath)), formName_(std::move(formName)) {
  // The callback holds `this`, which is why the destructor takes it back.
  responder_.OnFaultCounted = [this](std::chrono::microseconds planTime) {
    StoreFaultLeftAfter(planTime);
  };
}

SlaveSetup::~SlaveSetup() {
  // Detached first, so that the responder cannot call into an object that is going away.
  responder_.OnFaultCounted = nullptr;
  if (faultStoreDue_) Guarded([this] { StoreFaultLeft(); });
}

void SlaveSetup::StoreFaultLeftAfter(std::chrono::microseconds planTime) {
  // A store already due takes this use too: it stores what is left when it runs.
  if (faultStoreDue_) return;
  faultStoreDue_ = true;
  // The plan's pieces go from timers, which may fire a little late.
  constexpr auto kTimerMargin = std::chrono::milliseconds(10);
  // The time is rounded up to whole milliseconds before the margin is added: a plan of 1200
  // microseconds is stored after 2 + 10 = 12 ms.
  QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(planTime) + kTimerMargin,
                     &storeContext_, [this] { Guarded([this] { StoreFaultLeft(); }); });
}

void SlaveSetup::StoreFaultLeft() {
  // Cleared before the write: if that throws, later uses of the fault can still schedule a store.
  faultStoreDue_ = false;
  SlaveSettings settings = Settings();
  const ArmedFault& fault = responder_.Fault();
  // A spent fault is none: a count of 0 would arm it until turned off.
  settings.fault = fault.IsArmed() ? fault.Armed() : ::Fault{};
  settings.faultCount = fault.IsArmed() ? fault.Remaining() : 0;
  // Without a difference the INI file is not touched.
  if (settings == Settings()) return;
  Change(settings);
}

void SlaveSetup::Change(const SlaveSettings& settings) {
  // The responder comes first, so the change is in force even when writing the INI file throws.
  responder_.ChangeSlave(settings);
  TIniFile ini(iniPath_);
  WriteSlaveSettings(ini, formName_, settings);
}

void SlaveSetup::SetEnabled(bool enabled) {
  SlaveSettings settings = Settings();
  settings.enabled = enabled;
  Change(settings);
}

bool SlaveSetup::SetAddresses(const std::string& text, std::string& why) {
  const auto addresses = ParseSlaveAddresses(text, why);
  if (!addresses) return false;
  SlaveSettings settings = Settings();
  settings.addresses = *addresses;
  Change(settings);
  return true;
}

void SlaveSetup::SetDelayMs(int delayMs) {
  SlaveSettings settings = Settings();
  // Held to the range TakeMs accepts, so that the stored value can be read back: 70000 becomes
  // 60000, -5 becomes 0.
  settings.delayMs = std::clamp(delayMs, 0, kMaxSlaveDelayMs);
  Change(settings);
}

void SlaveSetup::ArmFault(const ::Fault& fault, int count, int lateMs) {
  SlaveSettings settings = Settings();
  settings.fault = fault;
  settings.faultCount = std::max(count, 0);
  settings.lateMs = std::clamp(lateMs, 0, kMaxSlaveDelayMs);
  // Arms the responder's own fault, whose remaining count StoreFaultLeft later reads back.
  responder_.Fault().Arm(settings.fault, settings.faultCount);
  Change(settings);
}

void SlaveSetup::DisarmFault() {
  // An empty fault is armed in place of the old one; count and late time are passed on unchanged.
  ArmFault({}, Settings().faultCount, Settings().lateMs);
}

std::optional<SlaveTableProblem> SlaveSetup::LoadTable(const std::string& path) {
  auto problem = LoadSlaveTableFile(path, responder_.Table());
  // The path is stored only after a successful load, so a bad file does not become the window's
  // table.
  if (!problem) TakeTableFile(path);
  return problem;
}

std::optional<SlaveTableProblem> SlaveSetup::SaveTable(const std::string& path) {
  auto problem = SaveSlaveTableFile(path, responder_.Table());
  if (!problem) TakeTableFile(path);
  return problem;
}

std::string SlaveSetup::TablePath() const {
  const std::string& table = Settings().table;
  return SlaveTablePath(TIniFile(iniPath_), table.empty() ? "slave.csv" : table);
}

// A file beside the INI file is named without its folder, as a person writes it there.
void SlaveSetup::TakeTableFile(const std::string& path) {
  namespace fs = std::filesystem;
  // Both paths are made absolute and freed of "." and ".." parts, because the folders are compared
  // as text.
  const fs::path file = fs::absolute(path).lexically_normal();
  const fs::path iniFolder = fs::absolute(iniPath_).lexically_normal().parent_path();
  SlaveSettings settings = Settings();
  // Beside conf/app.ini, conf/t.csv is stored as "t.csv", which SlaveTablePath joins to the folder
  // again; a file in another folder, even one below, keeps its absolute path.
  settings.table = file.parent_path() == iniFolder ? file.filename().string() : file.string();
  Change(settings);
}
