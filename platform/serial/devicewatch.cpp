#include "platform/serial/devicewatch.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

DevicePathWatch::DevicePathWatch(std::function<void()> changed)
    : changed_(std::move(changed)), watcher_(std::make_unique<QFileSystemWatcher>()) {
  QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, [this] {
    if (!Watching()) return;
    Follow();  // a folder on the way may have appeared or gone
    changed_();
  });
}

DevicePathWatch::~DevicePathWatch() = default;

void DevicePathWatch::Watch(const std::string& path) {
  path_ = path;
  Follow();
}

void DevicePathWatch::Stop() {
  path_.clear();
  if (const QStringList folders = watcher_->directories(); !folders.isEmpty())
    watcher_->removePaths(folders);
}

bool DevicePathWatch::Exists(const std::string& path) {
  return QFileInfo::exists(QString::fromStdString(path));
}

void DevicePathWatch::Follow() {
  QString folder = QFileInfo(QString::fromStdString(path_)).absolutePath();
  while (!QFileInfo(folder).isDir() && folder != QDir::rootPath())
    folder = QFileInfo(folder).absolutePath();
  const QStringList watched = watcher_->directories();
  if (watched == QStringList{folder}) return;
  if (!watched.isEmpty()) watcher_->removePaths(watched);
  watcher_->addPath(folder);
}
