#pragma once
// Waiting for a device path to appear again, at no cost while nothing
// changes: the folder that holds the path (or, while that is gone too, its
// nearest existing ancestor) is watched by the system's file notifications.
// Paths are bytes in the file system's encoding.

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

class DevicePathWatch {
 public:
  // changed runs, on the event loop, whenever the path may have appeared.
  explicit DevicePathWatch(std::function<void()> changed);
  ~DevicePathWatch();
  DevicePathWatch(const DevicePathWatch&) = delete;
  DevicePathWatch& operator=(const DevicePathWatch&) = delete;

  // Watches for path (replacing any earlier path).
  void Watch(const std::string& path);
  // Watches nothing.
  void Stop();
  bool Watching() const { return !path_.empty(); }
  // Whether something exists at the path now (a link is followed).
  static bool Exists(const std::string& path);

 private:
  // Moves the watch to the deepest existing folder on the way to the path.
  void Follow();
  void Unwatch();
  // Reads the notifications that wait, and tells that the path may be back.
  void Notified();

  std::function<void()> changed_;
  int notifications_ = -1;  // the inotify descriptor
  int watch_ = -1;          // its watch of folder_
  std::string folder_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::string path_;
};
