// The port list on Linux: libudev enumerates the tty devices that have
// hardware behind them, gives their stable links and USB names, and tells of
// devices that come and go; the virtual buses leave hints of their own.

#include <libudev.h>
#include <sys/stat.h>

#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <algorithm>
#include <cstring>
#include <sstream>

#include "platform/serial/bushint.h"
#include "platform/serial/portlist.h"

namespace {

// libudev returns null for a property or attribute a device lacks, and a std::string built from
// null is undefined behaviour. The empty string it becomes here is what InfoOf tests to move on to
// its next source.
std::string Text(const char* value) {
  return value ? value : "";
}

// ID_VENDOR and friends use '_' for blanks.
std::string Readable(std::string text) {
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

std::int64_t ChangedSeconds(const std::string& path) {
  // lstat looks at a symbolic link itself, not its target, so a bus link gives the time the link
  // was made. A path that is gone gives 0 and sorts last.
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? std::int64_t(info.st_ctime) : 0;
}

// The device's link under /dev/serial/by-id, else its first link, else none.
std::string StableLink(udev_device* device) {
  // DEVLINKS is one string of links separated by blanks, which >> splits; a missing property ends
  // the loop at once.
  std::istringstream links(Text(udev_device_get_property_value(device, "DEVLINKS")));
  std::string link, first;
  while (links >> link) {
    // rfind from position 0 is a prefix test. With "/dev/serial/by-path/a /dev/serial/by-id/b" the
    // first link is only remembered and the second returned.
    if (link.rfind("/dev/serial/by-id/", 0) == 0) return link;
    if (first.empty() && link.rfind("/dev/serial/", 0) == 0) first = link;
  }
  return first;
}

// A tty with hardware behind it: not a virtual one, and for the legacy UART
// ports of the serial core one whose UART was found (type not 0).
bool IsSerialHardware(udev_device* device) {
  if (udev_device_get_devnode(device) == nullptr) return false;
  // The parent belongs to the child device and must not be unreferenced here.
  udev_device* parent = udev_device_get_parent(device);
  if (parent == nullptr) return false;
  // Ttys without this attribute give null and pass.
  const char* type = udev_device_get_sysattr_value(device, "type");
  return type == nullptr || std::strcmp(type, "0") != 0;
}

SerialDeviceInfo InfoOf(udev_device* device) {
  SerialDeviceInfo info;
  info.devicePath = Text(udev_device_get_devnode(device));
  info.kernelName = Text(udev_device_get_sysname(device));
  const std::string stable = StableLink(device);
  info.path = stable.empty() ? info.devicePath : stable;
  info.maker = Readable(Text(udev_device_get_property_value(device, "ID_VENDOR_FROM_DATABASE")));
  if (info.maker.empty())
    info.maker = Readable(Text(udev_device_get_property_value(device, "ID_VENDOR")));
  info.product = Readable(Text(udev_device_get_property_value(device, "ID_MODEL")));
  info.serialNumber = Text(udev_device_get_property_value(device, "ID_SERIAL_SHORT"));
  // Without the udev database (no udev daemon) the USB device's own strings.
  if (udev_device* usb =
          udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device")) {
    if (info.maker.empty()) info.maker = Text(udev_device_get_sysattr_value(usb, "manufacturer"));
    if (info.product.empty()) info.product = Text(udev_device_get_sysattr_value(usb, "product"));
    if (info.serialNumber.empty())
      info.serialNumber = Text(udev_device_get_sysattr_value(usb, "serial"));
  }
  // Takes the time of the device node, not of the stable link that info.path may hold.
  info.addedSeconds = ChangedSeconds(info.devicePath);
  return info;
}

// Each Devices call scans afresh, so a change callback carries no data and its receiver lists
// again. Without a udev context the bus nodes are still listed and watched.
class UdevPortList final : public SerialPortList {
 public:
  UdevPortList() : udev_(udev_new()) {}
  ~UdevPortList() override {
    // Drops the watchers and the monitor while the udev context they came from still exists.
    OnChange(nullptr);
    if (udev_) udev_unref(udev_);
  }

  std::vector<SerialDeviceInfo> Devices() override {
    std::vector<SerialDeviceInfo> devices = BusNodes();
    if (udev_) AddSystemDevices(devices);
    // Newest first; being stable, the sort keeps bus nodes ahead of system devices with the same
    // second.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const auto& a, const auto& b) { return a.addedSeconds > b.addedSeconds; });
    return devices;
  }

  void OnChange(std::function<void()> changed) override {
    // The notifier watches the monitor's descriptor, so it has to go before the unref closes that.
    // An empty function stops here, with nothing left watching.
    notifier_.reset();
    hints_.reset();
    if (monitor_) monitor_ = udev_monitor_unref(monitor_);
    changed_ = std::move(changed);
    if (!changed_) return;
    // A bus that starts, stops, unplugs or plugs rewrites its hint.
    MakeBusHintFolder();
    hints_ =
        std::make_unique<QFileSystemWatcher>(QStringList{QString::fromStdString(BusHintFolder())});
    QObject::connect(hints_.get(), &QFileSystemWatcher::directoryChanged, [this] { changed_(); });
    if (udev_ == nullptr) return;
    // The "udev" source reports events after the daemon has run its rules, when links and
    // properties are in place; "kernel" would be too early for them.
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ == nullptr) return;
    udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr);
    // On failure only the udev half is given up; the hint folder stays watched.
    if (udev_monitor_enable_receiving(monitor_) != 0) {
      monitor_ = udev_monitor_unref(monitor_);
      return;
    }
    notifier_ =
        std::make_unique<QSocketNotifier>(udev_monitor_get_fd(monitor_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
      // The event must be taken off the socket even though its device is not used: left there, it
      // would keep the descriptor readable and the notifier firing.
      if (udev_device* device = udev_monitor_receive_device(monitor_)) udev_device_unref(device);
      changed_();
    });
  }

 private:
  static std::vector<SerialDeviceInfo> BusNodes() {
    std::vector<SerialDeviceInfo> devices;
    for (const BusNodeHint& hint : ReadBusHints()) {
      SerialDeviceInfo info;
      info.path = hint.link;
      info.devicePath = hint.device;
      // The part after the last slash; without a slash, npos + 1 wraps to 0 and the whole link is
      // kept.
      info.kernelName = hint.link.substr(hint.link.rfind('/') + 1);
      info.product = "rs485bus node " + std::to_string(hint.node);
      info.addedSeconds = ChangedSeconds(hint.link);
      devices.push_back(info);
    }
    return devices;
  }

  void AddSystemDevices(std::vector<SerialDeviceInfo>& devices) {
    udev_enumerate* enumerate = udev_enumerate_new(udev_);
    if (enumerate == nullptr) return;
    udev_enumerate_add_match_subsystem(enumerate, "tty");
    udev_enumerate_scan_devices(enumerate);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
      udev_device* device = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
      // A device can vanish between the scan and this lookup.
      if (device == nullptr) continue;
      if (IsSerialHardware(device)) devices.push_back(InfoOf(device));
      // InfoOf has copied the strings by now, which libudev frees with the device.
      udev_device_unref(device);
    }
    udev_enumerate_unref(enumerate);
  }

  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<QFileSystemWatcher> hints_;
  std::function<void()> changed_;
};

}  // namespace

std::unique_ptr<SerialPortList> CreateSerialPortList() {
  return std::make_unique<UdevPortList>();
}
