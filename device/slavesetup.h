#pragma once
// What a person changes of a window's device while it runs: the slave's
// settings, its armed fault and its table file. Each change takes effect at
// once and is stored in the window's "<form>-Slave" section of the INI file;
// the table's values live in its CSV file. What is left of a counted fault is
// stored as the replies use it (Fault and FaultCount say what is still
// armed; a spent fault is stored as none), so that the next start arms no
// more than was left.

#include <QObject>
#include <chrono>
#include <optional>
#include <string>

#include "device/deviceresponder.h"
#include "device/slavetablecsv.h"

class SlaveSetup {
 public:
  SlaveSetup(DeviceResponder& responder, std::string iniPath, std::string formName);
  // A store of what is left of the fault that is still due is made now.
  ~SlaveSetup();
  SlaveSetup(const SlaveSetup&) = delete;
  SlaveSetup& operator=(const SlaveSetup&) = delete;

  const SlaveSettings& Settings() const { return responder_.Slave(); }
  SlaveTable& Table() { return responder_.Table(); }
  const ArmedFault& Fault() const { return responder_.Fault(); }

  // Turns answering as the slave on or off.
  void SetEnabled(bool enabled);
  // Serves the addresses `text` lists ("17, 18"); false with `why` and nothing changed when it
  // lists none or a bad one.
  bool SetAddresses(const std::string& text, std::string& why);
  void SetDelayMs(int delayMs);
  // Arms `fault` for the next `count` replies (0: until turned off), a late
  // reply coming after `lateMs`.
  void ArmFault(const ::Fault& fault, int count, int lateMs);
  void DisarmFault();

  // Replaces the table by the file's; on a problem nothing of the file is
  // taken. The file becomes the table's (Table=) once read.
  std::optional<SlaveTableProblem> LoadTable(const std::string& path);
  // Writes the table to the file, which becomes the table's.
  std::optional<SlaveTableProblem> SaveTable(const std::string& path);
  // The table file as a path to open; "slave.csv" beside the INI file while there is none.
  std::string TablePath() const;

  // Each setter above stores the section and may throw IniWriteError; the
  // change has been made by then.
 private:
  void Change(const SlaveSettings& settings);
  void TakeTableFile(const std::string& path);
  // Once the reply that used it has left the line: an INI write must not
  // hold up a reply, nor open a gap inside one.
  void StoreFaultLeftAfter(std::chrono::microseconds planTime);
  void StoreFaultLeft();

  DeviceResponder& responder_;
  std::string iniPath_;
  std::string formName_;
  bool faultStoreDue_ = false;
  QObject storeContext_;  // ends a store still queued with the setup
};
