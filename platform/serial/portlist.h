#pragma once
// The serial devices of the system and the nodes of running virtual buses,
// for a person to pick one: with the names a person recognises, newest
// first, and word when the list changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SerialDeviceInfo {
  std::string path;        // what to open and to store: the stable path when there is one
  std::string kernelName;  // "ttyUSB0"; the bus node's link name for a bus node
  std::string devicePath;  // "/dev/ttyUSB0"
  std::string maker;
  std::string product;
  std::string serialNumber;
  std::int64_t addedSeconds = 0;  // when the device appeared, in seconds of the system clock
};

class SerialPortList {
 public:
  virtual ~SerialPortList() = default;
  // Every device, newest first.
  virtual std::vector<SerialDeviceInfo> Devices() = 0;
  // Runs changed on the event loop whenever devices may have come or gone;
  // an empty function stops it. No polling: it costs nothing meanwhile.
  virtual void OnChange(std::function<void()> changed) = 0;
};

// The list of this system.
std::unique_ptr<SerialPortList> CreateSerialPortList();
