#pragma once
// For tests against libmodbus peers on rs485bus: a temporary folder for the
// bus's links, a library RTU context on a node, and a library slave.

#include <modbus.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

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

// A connected context for `slave` at `baud` 8N1 that waits `timeoutMs` for a
// reply; null when it could not be made. The caller closes and frees it.
inline modbus_t* ConnectRtu(const std::string& device, int baud, int slave, int timeoutMs = 300) {
  modbus_t* context = modbus_new_rtu(device.c_str(), baud, 'N', 8, 1);
  if (!context) return nullptr;
  modbus_set_slave(context, slave);
  modbus_set_response_timeout(context, uint32_t(timeoutMs / 1000),
                              uint32_t(timeoutMs % 1000) * 1000);
  if (modbus_connect(context) != 0) {
    modbus_free(context);
    return nullptr;
  }
  return context;
}

// A libmodbus slave that answers after a device's think time, until stopped:
// `holdingRegisters` holding registers 100 + i, input registers 200 + i,
// every third input bit set.
class LibrarySlave {
 public:
  LibrarySlave(const std::string& device, int baud, int slave, int thinkUs,
               int holdingRegisters = 16)
      : context_(ConnectRtu(device, baud, slave)),
        mapping_(modbus_mapping_new(16, 16, holdingRegisters, 16)),
        thinkUs_(thinkUs) {
    for (int i = 0; i < holdingRegisters; ++i)
      mapping_->tab_registers[i] = uint16_t(100 + i);
    for (int i = 0; i < 16; ++i) {
      mapping_->tab_input_registers[i] = uint16_t(200 + i);
      mapping_->tab_input_bits[i] = uint8_t(i % 3 == 0);
    }
    if (context_) modbus_set_indication_timeout(context_, 0, 100'000);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LibrarySlave() {
    stop_ = true;
    thread_.join();
    modbus_mapping_free(mapping_);
    if (!context_) return;
    modbus_close(context_);
    modbus_free(context_);
  }
  bool Ok() const { return context_ != nullptr; }

 private:
  void Serve() {
    uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    while (!stop_ && context_) {
      const int size = modbus_receive(context_, request);
      if (size <= 0) continue;
      usleep(useconds_t(thinkUs_));  // the reply is a frame of its own
      modbus_reply(context_, request, size, mapping_);
    }
  }

  modbus_t* context_;
  modbus_mapping_t* mapping_;
  const int thinkUs_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};
