// Waiting for a device path: the watch follows folders that appear on the
// way to it and tells when the path may be back, also under a folder whose
// name is not UTF-8.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>

#include "platform/serial/devicewatch.h"

namespace {

TEST(DevicePathWatch, TellsWhenThePathAppearsAlsoBelowFoldersThatDoNotExistYet) {
  for (const std::string top : {"a", "caf\xE9"}) {
    QTemporaryDir dir;
    const std::string a = dir.path().toStdString() + "/" + top;
    const std::string path = a + "/b/ttyX";
    int changes = 0;
    DevicePathWatch watch([&] { ++changes; });
    watch.Watch(path);
    EXPECT_TRUE(watch.Watching());
    ASSERT_EQ(::mkdir(a.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((a + "/b").c_str(), 0700), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 5000)) << top;
    EXPECT_FALSE(DevicePathWatch::Exists(path));
    changes = 0;
    ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 5000)) << top;
    EXPECT_TRUE(DevicePathWatch::Exists(path));

    watch.Stop();
    changes = 0;
    ::unlink(path.c_str());
    QTest::qWait(100);
    EXPECT_EQ(changes, 0);
  }
}

}  // namespace
