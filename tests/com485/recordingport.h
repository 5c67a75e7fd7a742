#pragma once
// Recording stand-ins for what a pty cannot show. RecordingPort forwards every
// call to the system's port on a real device and writes each call into a log;
// DTR and RTS, which a pty does not have, are only logged. RecordingPriority
// logs the thread priority calls and changes nothing.

#include <functional>
#include <memory>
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
  // Writes at most this many bytes and fails as a timed-out write does.
  std::size_t WriteLimit = std::string::npos;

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
    SerialStatus status = port_->Write(bytes.substr(0, WriteLimit), written);
    if (status && written < bytes.size()) status = {SerialError::TimedOut, 11, "write timed out"};
    if (OnWrite) OnWrite(bytes.substr(0, written));
    return status;
  }
  SerialStatus Purge() override {
    log_.push_back("purge");
    return port_->Purge();
  }
  SerialStatus SetModemLine(ModemLine line, bool high) override {
    log_.push_back(std::string(line == ModemLine::Dtr ? "DTR" : "RTS") + (high ? " high" : " low"));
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
