/*
 * Puts one SerialPort in front of two backends and forwards calls to the one chosen at the last
 * Open. port_ holds that backend and network_ tells its kind. Before the first Open there is none:
 * calls that can change the object create a device backend to answer them, while const ones return
 * defaults.
 */
#include "platform/serial/portbyaddress.h"

#include "platform/serial/networkaddress.h"
#include "platform/serial/networkport_posix.h"
#include "platform/serial/serialport_posix.h"

std::unique_ptr<SerialPort> CreateSerialPort() {
  return std::make_unique<PortByAddress>();
}

// A backend made here is a device one, which matches network_ still being false, so a later Open
// of a device can reuse it.
SerialPort& PortByAddress::Port() {
  // A closed port answers as the device backend does: not open.
  if (!port_) port_ = std::make_unique<PosixSerialPort>();
  return *port_;
}

// The old port is closed first in either case. A backend of the same kind is kept, and with it
// what it holds across Close, such as a network port's time-outs; a change of kind starts with a
// new one.
SerialStatus PortByAddress::Open(const std::string& device) {
  const bool network = IsNetworkAddress(device);
  if (port_) port_->Close();
  if (!port_ || network != network_) {
    port_.reset();
    if (network)
      port_ = std::make_unique<NetworkSerialPort>();
    else
      port_ = std::make_unique<PosixSerialPort>();
    network_ = network;
  }
  return port_->Open(device);
}

void PortByAddress::Close() {
  if (port_) port_->Close();
}

SerialStatus PortByAddress::GetLineSettings(LineSettings& settings) {
  return Port().GetLineSettings(settings);
}

SerialStatus PortByAddress::SetLineSettings(const LineSettings& settings) {
  return Port().SetLineSettings(settings);
}

// A const call cannot create the backend as Port() does, so without one it answers with defaults.
SerialTimeouts PortByAddress::GetTimeouts() const {
  return port_ ? port_->GetTimeouts() : SerialTimeouts{};
}

SerialStatus PortByAddress::SetTimeouts(const SerialTimeouts& timeouts) {
  return Port().SetTimeouts(timeouts);
}

SerialStatus PortByAddress::BytesWaiting(std::size_t& count) {
  return Port().BytesWaiting(count);
}

SerialStatus PortByAddress::Read(std::size_t count, std::string& bytes) {
  return Port().Read(count, bytes);
}

SerialStatus PortByAddress::Write(std::string_view bytes, std::size_t& written) {
  return Port().Write(bytes, written);
}

SerialStatus PortByAddress::Purge() {
  return Port().Purge();
}

SerialStatus PortByAddress::PurgeOutput() {
  return Port().PurgeOutput();
}

SerialStatus PortByAddress::ReadWaiting(std::size_t max, std::string& bytes) {
  return Port().ReadWaiting(max, bytes);
}

SerialStatus PortByAddress::SetModemLine(ModemLine line, bool high) {
  return Port().SetModemLine(line, high);
}

SerialStatus PortByAddress::WaitTransmitterEmpty() {
  return Port().WaitTransmitterEmpty();
}

SerialStatus PortByAddress::SetRs485Mode(const Rs485Mode& mode) {
  return Port().SetRs485Mode(mode);
}

SerialStatus PortByAddress::GetRs485Mode(Rs485Mode& mode) {
  return Port().GetRs485Mode(mode);
}

PortAbilities PortByAddress::Abilities() const {
  return port_ ? port_->Abilities() : PortAbilities{};
}

LineErrorCounts PortByAddress::LineErrors() const {
  return port_ ? port_->LineErrors() : LineErrorCounts{};
}
