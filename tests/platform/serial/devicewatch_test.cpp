// Waiting for a device path: the watch follows folders that appear on the
// way to it and tells when the path may be back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/serial/devicewatch.h"

namespace {

TEST(DevicePathWatch, TellsWhenThePathAppearsAlsoBelowFoldersThatDoNotExistYet) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/a/b/ttyX";
  int changes = 0;
  DevicePathWatch watch([&] { ++changes; });
  watch.Watch(path.toStdString());
  EXPECT_TRUE(watch.Watching());
  ASSERT_TRUE(QDir(dir.path()).mkpath("a/b"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 5000));
  EXPECT_FALSE(DevicePathWatch::Exists(path.toStdString()));
  changes = 0;
  ASSERT_TRUE(QFile::link("/dev/null", path));
  ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 5000));
  EXPECT_TRUE(DevicePathWatch::Exists(path.toStdString()));

  watch.Stop();
  changes = 0;
  QFile::remove(path);
  QTest::qWait(100);
  EXPECT_EQ(changes, 0);
}

}  // namespace
