// The port list on this system: the nodes of a running rs485bus appear with
// their names, go when it unplugs one and when it ends, and the list says so
// while it watches.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "busprocess.h"
#include "platform/serial/portlist.h"

namespace {

const SerialDeviceInfo* Find(const std::vector<SerialDeviceInfo>& devices,
                             const std::string& path) {
  const auto found = std::find_if(devices.begin(), devices.end(),
                                  [&](const SerialDeviceInfo& d) { return d.path == path; });
  return found == devices.end() ? nullptr : &*found;
}

// Also a bus whose folder has a blank in its name.
TEST(PortList, ListsTheNodesOfARunningBusAndFollowsThem) {
  for (const QString folder : {"bus", "my bus"}) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(folder));
    auto list = CreateSerialPortList();
    int changes = 0;
    list->OnChange([&] { ++changes; });

    BusProcess bus;
    ASSERT_TRUE(
        bus.Start(RS485BUS_PATH, {"--dir", dir.filePath(folder).toStdString(), "--nodes", "3,4"}));
    ASSERT_EQ(bus.Link(3), dir.filePath(folder + "/ttyRS3").toStdString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 5000));
    auto devices = list->Devices();
    const SerialDeviceInfo* node3 = Find(devices, bus.Link(3));
    ASSERT_NE(node3, nullptr) << folder.toStdString();
    EXPECT_EQ(node3->kernelName, "ttyRS3");
    EXPECT_EQ(node3->devicePath, bus.Device(3));
    EXPECT_EQ(node3->product, "rs485bus node 3");
    ASSERT_NE(Find(devices, bus.Link(4)), nullptr);

    changes = 0;
    ASSERT_EQ(bus.Command("unplug 3"), "unplugged 3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 5000));
    devices = list->Devices();
    EXPECT_EQ(Find(devices, bus.Link(3)), nullptr);
    EXPECT_NE(Find(devices, bus.Link(4)), nullptr);

    bus.Stop();
    EXPECT_EQ(Find(list->Devices(), bus.Link(4)), nullptr);
  }
}

TEST(PortList, SystemDevicesHaveADeviceNodeAndNewestComeFirst) {
  const auto devices = CreateSerialPortList()->Devices();
  for (const SerialDeviceInfo& d : devices) {
    EXPECT_FALSE(d.path.empty());
    EXPECT_EQ(d.devicePath.rfind("/dev/", 0), 0u) << d.devicePath;
  }
  EXPECT_TRUE(std::is_sorted(devices.begin(), devices.end(), [](const auto& a, const auto& b) {
    return a.addedSeconds > b.addedSeconds;
  }));
}

}  // namespace
