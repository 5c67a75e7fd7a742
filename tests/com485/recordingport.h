#pragma once
// Recording stand-ins for what a pty cannot show. RecordingPort forwards every
// call to the system's port on a real device and writes each call into a log;
// DTR and RTS, which a pty does not have, are only logged; so is the
// driver's RS-485 mode, answered (and read) as the test says. RecordingPriority
// logs the thread priority calls and changes nothing.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hextext/hextext.h"
#include "platform/serial/serialport.h"
#include "platform/serial/threadpriority.h"

using CallLog = std::vector<std::string>;

class RecordingPort : public SerialPort {
 public:
  explicit RecordingPort(CallLog& log) : log_(log), port_(CreateSerialPort()) {}

  // Run after the bytes were written (a peer's echo, or a second Send).
  std::function<void(std::string_view bytes)> OnWrite;
  // Run as a read starts (a second Receive).
  std::function<void()> OnRead;
  // What SetRs485Mode answers, standing in for a driver that has the mode;
  // unset, the device's own answer.
  std::optional<SerialStatus> Rs485Answer;
  // Run after a purge (a line that stops taking bytes).
  std::function<void()> OnPurge;
  // The driver's RS-485 mode as GetRs485Mode reads it, standing in for a
  // driver that has the mode; unset, the device's own answer.
  std::optional<Rs485Mode> DriverRs485;

  SerialStatus Open(const std::string& device) override {
    log_.push_back("open " + device);
    return port_->Open(device);
  }
  void Close() override {
    if (port_->IsOpen()) log_.push_back("close");
    port_->Close();
  }
  bool IsOpen() const override { return port_->IsOpen(); }
  std::intptr_t InputHandle() const override { return port_->InputHandle(); }
  SerialStatus GetLineSettings(LineSettings& settings) override {
    log_.push_back("get line");
    return port_->GetLineSettings(settings);
  }
  SerialStatus SetLineSettings(const LineSettings& s) override {
    const bool eightNone = s.dataBits == 8 && s.parity == Parity::None &&
                           s.stopBits == StopBits::One && s.flow == FlowControl::None;
    log_.push_back("set line " + std::to_string(s.baud) + (eightNone ? " 8N1" : " other"));
    return port_->SetLineSettings(s);
  }
  SerialTimeouts GetTimeouts() const override { return port_->GetTimeouts(); }
  SerialStatus SetTimeouts(const SerialTimeouts& t) override {
    log_.push_back("timeouts " + std::to_string(t.readInterval) + " " +
                   std::to_string(t.readTotalPerByte) + " " + std::to_string(t.readTotalConstant) +
                   " " + std::to_string(t.writeTotalPerByte) + " " +
                   std::to_string(t.writeTotalConstant));
    return port_->SetTimeouts(t);
  }
  SerialStatus BytesWaiting(std::size_t& count) override { return port_->BytesWaiting(count); }
  SerialStatus Read(std::size_t count, std::string& bytes) override {
    log_.push_back("read " + std::to_string(count));
    if (OnRead) OnRead();
    return port_->Read(count, bytes);
  }
  SerialStatus Write(std::string_view bytes, std::size_t& written) override {
    log_.push_back("write " + HexDump(bytes));
    SerialStatus status = port_->Write(bytes, written);
    if (OnWrite) OnWrite(bytes.substr(0, written));
    return status;
  }
  SerialStatus Purge() override {
    log_.push_back("purge");
    SerialStatus status = port_->Purge();
    if (OnPurge) OnPurge();
    return status;
  }
  SerialStatus PurgeOutput() override {
    log_.push_back("purge output");
    SerialStatus status = port_->PurgeOutput();
    if (OnPurge) OnPurge();
    return status;
  }
  // The receive thread's reads: on its own thread, so not logged.
  SerialStatus ReadWaiting(std::size_t max, std::string& bytes) override {
    return port_->ReadWaiting(max, bytes);
  }
  SerialStatus SetModemLine(ModemLine line, bool high) override {
    log_.push_back(std::string(line == ModemLine::Dtr ? "DTR" : "RTS") + (high ? " high" : " low"));
    return {};
  }
  SerialStatus SetRs485Mode(const Rs485Mode& m) override {
    log_.push_back(m.enabled ? "rs485 on" + std::string(m.rtsOnSend ? " rts-on-send" : "") +
                                   (m.rtsAfterSend ? " rts-after-send" : "") + " before " +
                                   std::to_string(m.delayBeforeMs) + " after " +
                                   std::to_string(m.delayAfterMs)
                             : "rs485 off");
    return Rs485Answer ? *Rs485Answer : port_->SetRs485Mode(m);
  }
  SerialStatus GetRs485Mode(Rs485Mode& m) override {
    if (!DriverRs485) return port_->GetRs485Mode(m);
    m = *DriverRs485;
    return {};
  }
  SerialStatus WaitTransmitterEmpty() override {
    log_.push_back("wait TX empty");
    return port_->WaitTransmitterEmpty();
  }

 private:
  CallLog& log_;
  std::unique_ptr<SerialPort> port_;
};

class RecordingPriority : public ThreadPriority {
 public:
  static constexpr SavedPriority kNormal{0, 0, 7};

  explicit RecordingPriority(CallLog& log) : log_(log) {}
  SavedPriority Current() override {
    log_.push_back("priority saved");
    return kNormal;
  }
  bool RaiseToHighest() override {
    log_.push_back("priority raised");
    return true;
  }
  bool Restore(const SavedPriority& saved) override {
    log_.push_back(saved == kNormal ? "priority restored" : "priority set to another");
    return true;
  }

 private:
  CallLog& log_;
};
