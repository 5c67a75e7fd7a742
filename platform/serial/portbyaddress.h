#pragma once
// The port CreateSerialPort gives: at each Open it takes the backend that
// serves the name, a network port for a network address, else this system's
// device backend, and passes every call on to it.

#include <memory>
#include <string>

#include "platform/serial/serialport.h"

class PortByAddress final : public SerialPort {
 public:
  SerialStatus Open(const std::string& device) override;
  void Close() override;
  bool IsOpen() const override { return port_ && port_->IsOpen(); }
  std::intptr_t InputHandle() const override {
    return port_ ? port_->InputHandle() : kNoInputHandle;
  }
  SerialStatus GetLineSettings(LineSettings& settings) override;
  SerialStatus SetLineSettings(const LineSettings& settings) override;
  SerialTimeouts GetTimeouts() const override;
  SerialStatus SetTimeouts(const SerialTimeouts& timeouts) override;
  SerialStatus BytesWaiting(std::size_t& count) override;
  SerialStatus Read(std::size_t count, std::string& bytes) override;
  SerialStatus Write(std::string_view bytes, std::size_t& written) override;
  SerialStatus Purge() override;
  SerialStatus PurgeOutput() override;
  SerialStatus ReadWaiting(std::size_t max, std::string& bytes) override;
  SerialStatus SetModemLine(ModemLine line, bool high) override;
  SerialStatus WaitTransmitterEmpty() override;
  SerialStatus SetRs485Mode(const Rs485Mode& mode) override;
  SerialStatus GetRs485Mode(Rs485Mode& mode) override;
  PortAbilities Abilities() const override;
  LineErrorCounts LineErrors() const override;

 private:
  SerialPort& Port();

  std::unique_ptr<SerialPort> port_;
  bool network_ = false;
};
