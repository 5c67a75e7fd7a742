#include "platform/forms/program.h"

#include <QCoreApplication>
#include <filesystem>
#include <system_error>

#include "platform/forms/filename.h"

// The kernel's link gives the name's bytes exactly as they are on the disk.
std::string ProgramFileName() {
  std::error_code error;
  std::string name = std::filesystem::read_symlink("/proc/self/exe", error).native();
  if (error && QCoreApplication::instance())
    name = FileNameFromQString(QCoreApplication::applicationFilePath());
  return name;
}
