/*
 * Checks against an ini file in a temporary folder that an entry under [ports] names the device,
 * and that a missing file or entry, or an empty one, gives ttyS with the number less one.
 */
#include "platform/serial/portdevice.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

namespace {

TEST(PortDevice, PortsSectionMapsANumberElseTtySOneBelow) {
  char dir[] = "/tmp/portdevice-test-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string ini = std::string(dir) + "/varvik.ini";
  // The unnamed stream closes at the end of the statement, so the file is complete before it is
  // read. The 3 under [Pos] must not count.
  std::ofstream(ini) << "[Pos]\n3=elsewhere\n[ports]\n3=/dev/ttyUSB0\n4= /dev/serial/by-id/usb-x \n"
                        "7=\n";
  struct Case {
    int port;
    std::string ini;
    const char* device;
  };
  const Case cases[] = {
      {3, ini, "/dev/ttyUSB0"}, {4, ini, "/dev/serial/by-id/usb-x"},  // blanks around the value go
      {5, ini, "/dev/ttyS4"},                                         // no entry
      {7, ini, "/dev/ttyS6"},                                         // empty entry
      {1, ini, "/dev/ttyS0"},   {3, std::string(dir) + "/missing.ini", "/dev/ttyS2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PortDevice(c.port, c.ini), c.device) << c.port;
  unlink(ini.c_str());
  rmdir(dir);
}

}  // namespace
