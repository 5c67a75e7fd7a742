/*
 * Describes the serial devices to Wireshark as lines of {key=value} fields, and finds a device
 * again from the name Wireshark passes back. ExtcapInterfacesOf makes the names; the text
 * functions only format. Listing and capturing are separate runs that each build the interfaces
 * anew, so a name has to come out the same from the same device list.
 */
#include "sniff/extcap.h"

#include <cctype>

#include "capture/pcapng.h"

namespace {

// Wireshark keeps an interface's options under its name, with '_' for any
// other character than letters and digits: such a name is the same in both.
std::string PlainName(const std::string& name) {
  std::string plain = "varvik_";
  for (const char c : name)
    plain += std::isalnum(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : '_';
  return plain;
}

std::string DisplayOf(const SerialDeviceInfo& device) {
  std::string words = device.product;
  // The maker goes in front unless the product already starts with it: maker "Maker" and product
  // "Bridge" on ttyUSB0 give "varvik: Maker Bridge (ttyUSB0)".
  if (!device.maker.empty() && device.product.rfind(device.maker, 0) != 0)
    words = device.maker + (words.empty() ? "" : " " + words);
  const std::string name = device.kernelName.empty() ? device.devicePath : device.kernelName;
  return "varvik: " + (words.empty() ? name : words + " (" + name + ")");
}

}  // namespace

std::vector<ExtcapInterface> ExtcapInterfacesOf(const std::vector<SerialDeviceInfo>& devices) {
  std::vector<ExtcapInterface> interfaces;
  for (const SerialDeviceInfo& device : devices) {
    const std::string name = device.kernelName.empty() ? device.path : device.kernelName;
    // Lower-casing and '_' can make two names equal: "ttyS-1" and "ttyS_1" both give
    // "varvik_ttys_1", so the second becomes "varvik_ttys_1_2".
    std::string value = PlainName(name);
    // Two devices of one plain name stay apart.
    for (int n = 2; ExtcapDevice(interfaces, value) != ""; ++n)
      value = PlainName(name) + "_" + std::to_string(n);
    interfaces.push_back({value, DisplayOf(device), device.path});
  }
  return interfaces;
}

std::string ExtcapInterfacesText(const std::vector<ExtcapInterface>& interfaces,
                                 const std::string& version) {
  std::string text = "extcap {version=" + version + "}\n";
  for (const ExtcapInterface& interface : interfaces)
    text += "interface {value=" + interface.value + "}{display=" + interface.display + "}\n";
  return text;
}

std::string ExtcapDltsText() {
  return "dlt {number=" + std::to_string(kLinkTypeUpperPdu) +
         "}{name=WIRESHARK_UPPER_PDU}{display=Serial frames with their dissector}\n";
}

std::string ExtcapConfigText() {
  // Each call names an option that TakeValue reads. The frame gap is a string so that it can be
  // left empty, which TakeValue takes as the default. The value lines belong to argument 2 and
  // preselect Modbus RTU, while the help gives none as the command line's default.
  return "arg {number=0}{call=--baud}{display=Baud rate}{type=integer}{range=50,20000000}"
         "{default=9600}{required=true}{tooltip=The line's baud rate, 8N1}\n"
         "arg {number=1}{call=--frame-gap}{display=Frame gap (ms)}{type=string}"
         "{tooltip=The quiet time that ends a frame; empty: 3.5 characters, 1.75 ms above 19200 "
         "baud}\n"
         "arg {number=2}{call=--protocol}{display=Protocol}{type=selector}"
         "{tooltip=How Wireshark decodes the frames}\n"
         "value {arg=2}{value=modbus-rtu}{display=Modbus RTU}{default=true}\n"
         "value {arg=2}{value=none}{display=None (data)}{default=false}\n";
}

std::string ExtcapDevice(const std::vector<ExtcapInterface>& interfaces, const std::string& value) {
  for (const ExtcapInterface& interface : interfaces)
    if (interface.value == value) return interface.device;
  return {};
}
