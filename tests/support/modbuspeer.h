#pragma once
// For tests against libmodbus peers on rs485bus: a temporary folder for the
// bus's links, and a library RTU context on a node.

#include <modbus.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/modbus-peers-XXXXXX";
    path_ = mkdtemp(name) ? name : "";
  }
  ~TempDir() { rmdir(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A connected context for `slave` at `baud` 8N1 that waits 300 ms for a
// reply; null when it could not be made. The caller closes and frees it.
inline modbus_t* ConnectRtu(const std::string& device, int baud, int slave) {
  modbus_t* context = modbus_new_rtu(device.c_str(), baud, 'N', 8, 1);
  if (!context) return nullptr;
  modbus_set_slave(context, slave);
  modbus_set_response_timeout(context, 0, 300'000);
  if (modbus_connect(context) != 0) {
    modbus_free(context);
    return nullptr;
  }
  return context;
}
