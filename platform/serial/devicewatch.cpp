#include "platform/serial/devicewatch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

// What changes in a folder: an entry made, gone or renamed, or the folder itself going.
constexpr std::uint32_t kFolderChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder that holds path: "/" for a path at the root, "." for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

DevicePathWatch::DevicePathWatch(std::function<void()> changed)
    : changed_(std::move(changed)), notifications_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (notifications_ < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(notifications_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Notified(); });
}

DevicePathWatch::~DevicePathWatch() {
  notifier_.reset();
  if (notifications_ >= 0) ::close(notifications_);
}

void DevicePathWatch::Watch(const std::string& path) {
  path_ = path;
  Follow();
}

void DevicePathWatch::Stop() {
  path_.clear();
  Unwatch();
}

bool DevicePathWatch::Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

void DevicePathWatch::Follow() {
  std::string folder = FolderOf(path_);
  while (!IsFolder(folder) && folder != "/" && folder != ".")
    folder = FolderOf(folder);
  if (folder == folder_ && watch_ >= 0) return;
  Unwatch();
  if (notifications_ < 0) return;
  watch_ = inotify_add_watch(notifications_, folder.c_str(), kFolderChanges);
  if (watch_ >= 0) folder_ = folder;
}

void DevicePathWatch::Unwatch() {
  if (watch_ >= 0) inotify_rm_watch(notifications_, watch_);
  watch_ = -1;
  folder_.clear();
}

void DevicePathWatch::Notified() {
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(notifications_, buffer, sizeof buffer)) > 0;)
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      // The folder went: its watch has ended with it.
      if (event->wd == watch_ && (event->mask & IN_IGNORED)) watch_ = -1;
      at += sizeof(inotify_event) + event->len;
    }
  if (!Watching()) return;
  Follow();  // a folder on the way may have appeared or gone
  changed_();
}
