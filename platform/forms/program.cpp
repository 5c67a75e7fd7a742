#include "platform/forms/program.h"

#include <QCoreApplication>
#include <filesystem>
#include <system_error>

#include "platform/forms/latin1.h"

std::string ProgramFileName() {
  if (QCoreApplication::instance()) return FromQString(QCoreApplication::applicationFilePath());
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}
