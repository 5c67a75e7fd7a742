/*
 * Keeps one hint file per process in the user's own folder and reads back those of processes that
 * still run. WriteBusHint makes and checks the folder, writes a temporary file and renames it into
 * place; ReadBusHints checks the folder again and keeps the lines that parse and whose link leads
 * to a character device. Writer and ParseHintLine share the line format, so they must change
 * together.
 */
#include "platform/serial/bushint.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

std::string OwnHintFile() {
  return BusHintFolder() + "/" + std::to_string(getpid());
}

bool Running(const std::string& name) {
  char* end = nullptr;
  const long pid = std::strtol(name.c_str(), &end, 10);
  // The whole name must be a positive number, which passes over ".", ".." and a temporary file
  // such as 123.new.
  if (name.empty() || *end != '\0' || pid <= 0) return false;
  // Signal 0 delivers nothing and just tests the pid; EPERM means that the process exists but
  // belongs to another user.
  return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// "node N LINK DEVICE": the link's folder may hold blanks, the device (/dev/pts/M) holds none.
std::optional<BusNodeHint> ParseHintLine(const std::string& line) {
  std::istringstream fields(line);
  std::string word;
  BusNodeHint hint;
  // get() takes the single blank after the number, so that the rest starts with the link itself.
  if (!(fields >> word >> hint.node) || word != "node" || fields.get() != ' ') return std::nullopt;
  std::string rest;
  std::getline(fields, rest);
  // Splitting at the last blank keeps those within the link: "/home/u/my bus/ttyRS3 /dev/pts/4"
  // gives the link "/home/u/my bus/ttyRS3" and the device "/dev/pts/4".
  const size_t blank = rest.rfind(' ');
  if (blank == std::string::npos || blank == 0 || blank + 1 == rest.size()) return std::nullopt;
  hint.link = rest.substr(0, blank);
  hint.device = rest.substr(blank + 1);
  return hint;
}

}  // namespace

std::string BusHintFolder() {
  return "/tmp/rs485bus-" + std::to_string(getuid());
}

bool IsOwnPrivateFolder(const std::string& folder) {
  struct stat info {};
  // lstat looks at a symbolic link itself, so a link fails S_ISDIR even when it leads to a folder
  // of this user.
  return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool MakeBusHintFolder() {
  const std::string folder = BusHintFolder();
  // EEXIST says just that the name is taken; the check below decides whether it is a folder to
  // use.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return IsOwnPrivateFolder(folder);
}

bool WriteBusHint(const std::vector<BusNodeHint>& nodes) {
  if (!MakeBusHintFolder()) return false;
  // Written aside and renamed, so that a reader never sees half a hint.
  const std::string file = OwnHintFile();
  const std::string temporary = file + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    for (const BusNodeHint& hint : nodes)
      out << "node " << hint.node << ' ' << hint.link << ' ' << hint.device << '\n';
    // Flushing before the rename brings out a write error, such as a full disk, while the earlier
    // hint is still in place.
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), file.c_str()) == 0;
}

void RemoveBusHint() {
  unlink(OwnHintFile().c_str());
}

std::vector<BusNodeHint> ReadBusHints() {
  std::vector<BusNodeHint> hints;
  const std::string folder = BusHintFolder();
  if (!IsOwnPrivateFolder(folder)) return hints;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return hints;
  while (const dirent* entry = readdir(dir)) {
    // A bus that was killed left its hint; its pid tells.
    if (!Running(entry->d_name)) continue;
    std::ifstream in(folder + "/" + entry->d_name);
    std::string line;
    while (std::getline(in, line)) {
      struct stat info {};
      // stat follows the link, so one that is gone or whose device has vanished drops its node
      // from the list.
      if (auto hint = ParseHintLine(line);
          hint && stat(hint->link.c_str(), &info) == 0 && S_ISCHR(info.st_mode))
        hints.push_back(*hint);
    }
  }
  closedir(dir);
  return hints;
}
