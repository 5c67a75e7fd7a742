#pragma once
// Peers nobody here wrote, for tests on rs485bus: a libmodbus master and a
// libmodbus slave that answers after a device's think time.

#include <modbus.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace libmodbus_peers {

constexpr int kBaud = 19200;
constexpr int kSlave = 17;

// A libmodbus context on device as `slave`, connected; nullptr when it cannot be.
inline modbus_t* Connect(const std::string& device, int slave) {
  modbus_t* context = modbus_new_rtu(device.c_str(), kBaud, 'N', 8, 1);
  if (!context) return nullptr;
  modbus_set_slave(context, slave);
  modbus_set_response_timeout(context, 0, 300'000);
  if (modbus_connect(context) != 0) {
    modbus_free(context);
    return nullptr;
  }
  return context;
}

// A libmodbus slave that answers after a device's think time, until stopped.
class Slave {
 public:
  explicit Slave(const std::string& device)
      : context_(Connect(device, kSlave)), mapping_(modbus_mapping_new(16, 16, 16, 16)) {
    for (int i = 0; i < 16; ++i) {
      mapping_->tab_registers[i] = uint16_t(100 + i);
      mapping_->tab_input_registers[i] = uint16_t(200 + i);
      mapping_->tab_input_bits[i] = uint8_t(i % 3 == 0);
    }
    modbus_set_indication_timeout(context_, 0, 100'000);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Slave() {
    stop_ = true;
    thread_.join();
    modbus_mapping_free(mapping_);
    modbus_close(context_);
    modbus_free(context_);
  }
  bool Ok() const { return context_ != nullptr; }

 private:
  void Serve() {
    uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    while (!stop_) {
      const int size = modbus_receive(context_, request);
      if (size <= 0) continue;
      usleep(20'000);  // think time: the reply is a frame of its own
      modbus_reply(context_, request, size, mapping_);
    }
  }

  modbus_t* context_;
  modbus_mapping_t* mapping_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

}  // namespace libmodbus_peers
