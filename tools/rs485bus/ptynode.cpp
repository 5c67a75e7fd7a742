#include "ptynode.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool Fail(std::string& error, const std::string& what) {
  error = what + ": " + std::strerror(errno);
  return false;
}

}  // namespace

bool OpenNode(PtyNode& node, const std::string& dir, std::string& error) {
  node.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (node.master < 0) return Fail(error, "open a pty");
  if (grantpt(node.master) != 0 || unlockpt(node.master) != 0) return Fail(error, "unlock a pty");
  const char* device = ptsname(node.master);
  if (device == nullptr) return Fail(error, "name a pty");
  node.device = device;
  // Holding the slave open keeps the pty from hanging up when a client closes
  // it, so that the client can reopen it and the master never reports POLLHUP.
  node.heldSlave = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (node.heldSlave < 0) return Fail(error, "open " + node.device);
  termios settings{};
  if (tcgetattr(node.heldSlave, &settings) != 0) return Fail(error, "read " + node.device);
  cfmakeraw(&settings);
  if (tcsetattr(node.heldSlave, TCSANOW, &settings) != 0) return Fail(error, "set " + node.device);

  node.link = dir + "/ttyRS" + std::to_string(node.number);
  struct stat old {};
  // A link left by a bus that was killed is replaced; anything else is kept.
  if (lstat(node.link.c_str(), &old) == 0 && S_ISLNK(old.st_mode)) unlink(node.link.c_str());
  if (symlink(device, node.link.c_str()) != 0) {
    const std::string link = node.link;
    node.link.clear();
    return Fail(error, "make the link " + link);
  }
  return true;
}

void CloseNode(PtyNode& node) {
  if (!node.link.empty()) unlink(node.link.c_str());
  node.link.clear();
  if (node.heldSlave >= 0) close(node.heldSlave);
  if (node.master >= 0) close(node.master);
  node.heldSlave = node.master = -1;
}
