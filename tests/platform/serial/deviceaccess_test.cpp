// Advice for a device the user may not open, from the device's group.
#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryFile>

#include "platform/serial/deviceaccess.h"

namespace {

TEST(DeniedAccessAdvice, NamesTheGroupThatMayUseTheDevice) {
  // A file stands for the device: only its group matters. Root gives it the
  // group serial devices have; anyone else gets their own group.
  QTemporaryFile device;
  ASSERT_TRUE(device.open());
  const std::string path = device.fileName().toStdString();
  const group* dialout = getgrnam("dialout");
  const bool root = geteuid() == 0 && dialout != nullptr;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), -1, dialout->gr_gid), 0);
  }
  const group* own = getgrgid(root ? dialout->gr_gid : getegid());
  ASSERT_NE(own, nullptr);
  const std::string name = own->gr_name;

  struct Case {
    std::string device;
    std::string advice;
  } const cases[] = {
      {path, "Members of group " + name + " may use " + path +
                 ": add your user to it (sudo usermod -aG " + name +
                 " $USER), then log out and in again."},
      {"/dev/null", "Ask your administrator for access to /dev/null."},  // group root
      {"/nonexistent/ttyS9", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DeniedAccessAdvice(c.device), c.advice);
}

}  // namespace
