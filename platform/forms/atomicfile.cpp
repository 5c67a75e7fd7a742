#include "platform/forms/atomicfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>

namespace {

constexpr std::string_view kTempMark = ".tmp-";
constexpr std::string_view kTempLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kTempSuffixLength = 6;
constexpr int kMostLinks = 40;  // as the kernel's own limit on a chain of links

// The path a chain of symbolic links ends at (which need not exist yet);
// none for a loop or an unreadable link.
std::optional<std::string> FinalTarget(std::string path) {
  for (int hop = 0; hop <= kMostLinks; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return std::nullopt;
    if (target.is_relative()) target = std::filesystem::path(path).parent_path() / target;
    path = target.native();
  }
  return std::nullopt;
}

// Whether a present file may be replaced: a regular file that the caller may
// write and that is not read-only for everyone. Root may write any file, but a
// file with no write permission was made read-only on purpose.
bool MayReplace(const std::string& target, const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 &&
         ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

std::string RandomSuffix() {
  static std::mt19937_64 random{std::random_device{}() ^ std::uint64_t(::getpid())};
  std::string suffix;
  for (size_t i = 0; i < kTempSuffixLength; ++i)
    suffix += kTempLetters[random() % kTempLetters.size()];
  return suffix;
}

bool IsTempName(std::string_view name, std::string_view targetName) {
  const size_t prefix = targetName.size() + kTempMark.size();
  return name.size() == prefix + kTempSuffixLength &&
         name.substr(0, targetName.size()) == targetName &&
         name.substr(targetName.size(), kTempMark.size()) == kTempMark &&
         name.substr(prefix).find_first_not_of(kTempLetters) == std::string_view::npos;
}

// Whether the open file fd is still the one named name.
bool StillNamed(int fd, const std::string& name) {
  struct stat open {
  }, named{};
  return ::fstat(fd, &open) == 0 && ::lstat(name.c_str(), &named) == 0 && open.st_nlink > 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

int LockFile(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

// A temporary file beside target, created with 0666 so that the umask (and a
// default ACL) applies, and locked for as long as its writer lives, which is
// how a clean-up tells a live writer's file from a dead one's.
struct TempFile {
  int fd = -1;
  std::string name;
};

std::optional<TempFile> CreateTempFile(const std::string& target) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    TempFile temp{-1, target + std::string(kTempMark) + RandomSuffix()};
    temp.fd = ::open(temp.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (temp.fd < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    // A file system without locks: no clean-up can lock it either, so none
    // removes it. A clean-up that removed it before the lock: start again.
    LockFile(temp.fd, LOCK_EX);
    if (StillNamed(temp.fd, temp.name)) return temp;
    ::close(temp.fd);
  }
  return std::nullopt;
}

// Removes temporary files that writers of this user left when they were
// killed: files of the pattern, owned by the caller, that no one holds locked.
void RemoveStaleTempFiles(const std::string& target) {
  const std::filesystem::path targetPath(target);
  const std::string targetName = targetPath.filename().native();
  std::filesystem::path dir = targetPath.parent_path();
  if (dir.empty()) dir = ".";
  std::error_code error;
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    if (!IsTempName(it->path().filename().native(), targetName)) continue;
    const std::string name = it->path().native();
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        LockFile(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, name))
      ::unlink(name.c_str());
    ::close(fd);
  }
}

bool WriteFully(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The present file's owner and mode for the new one; owner first, since a
// change of owner clears the set-id bits.
bool TakeOverAttributes(int fd, const struct stat& st) {
  if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
    (void)::fchown(fd, st.st_uid, st.st_gid);  // not allowed: the writer owns it
  return ::fchmod(fd, st.st_mode & 07777) == 0;
}

}  // namespace

std::optional<std::string> ReadFileBytes(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? std::optional<std::string>("") : std::nullopt;
  std::string data;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buf, size_t(n));
  }
  ::close(fd);
  return data;
}

bool ReplaceFileAtomically(const std::string& fileName, const std::string& data) {
  const auto target = FinalTarget(fileName);
  if (!target) return false;
  struct stat st {};
  const bool exists = ::stat(target->c_str(), &st) == 0;
  if (exists && !MayReplace(*target, st)) return false;
  const auto temp = CreateTempFile(*target);
  if (!temp) return false;
  const bool ok = (!exists || TakeOverAttributes(temp->fd, st)) && WriteFully(temp->fd, data) &&
                  ::fsync(temp->fd) == 0 && ::rename(temp->name.c_str(), target->c_str()) == 0;
  if (!ok) ::unlink(temp->name.c_str());
  // Closed only now, so that the lock lasts until the rename; fsync has
  // already reported any error of the write.
  ::close(temp->fd);
  if (ok) RemoveStaleTempFiles(*target);
  return ok;
}
