/*
 * Builds the advice from the group that owns the device; a device that stat cannot examine gives
 * an empty text.
 */
#include "platform/serial/deviceaccess.h"

#include <grp.h>
#include <sys/stat.h>

std::string DeniedAccessAdvice(const std::string& device) {
  struct stat info {};
  if (stat(device.c_str(), &info) != 0) return {};
  const group* owner = getgrgid(info.st_gid);
  // Group 0, or a group id without a name, is none to suggest joining, so the administrator is
  // named instead.
  if (info.st_gid == 0 || owner == nullptr)
    return "Ask your administrator for access to " + device + ".";
  const std::string name = owner->gr_name;
  return "Members of group " + name + " may use " + device +
         ": add your user to it (sudo usermod -aG " + name + " $USER), then log out and in again.";
}
