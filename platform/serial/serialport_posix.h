#pragma once
// The serial port on POSIX termios. Time, and the device calls that a
// pseudo-terminal cannot answer (modem lines, transmitter state), go through
// PosixSerialSystem so that tests can replace them.

#include <sys/types.h>

#include <cstdint>

#include "platform/serial/serialport.h"

struct serial_rs485;

class PosixSerialSystem {
 public:
  virtual ~PosixSerialSystem() = default;
  // Monotonic time in microseconds.
  virtual std::int64_t NowUs();
  // Waits until fd shows one of events (poll flags) or timeoutUs pass; fd < 0
  // only waits. Gives the events shown, 0 at the time-out, or -1 with errno.
  virtual int Wait(int fd, short events, std::int64_t timeoutUs);
  // Raises or drops the modem control bits (TIOCM_*); 0 or an errno.
  virtual int ChangeModemBits(int fd, bool raise, int bits);
  // The count of bytes in the driver's output queue; 0 or an errno.
  virtual int OutputQueue(int fd, int& count);
  // Whether the transmitter's shift register is empty; 0 or an errno
  // (ENOTTY, EINVAL where the driver cannot tell).
  virtual int ShiftRegisterEmpty(int fd, bool& empty);
  // The driver's RS-485 settings (TIOCGRS485); 0 or an errno (ENOTTY where it has none).
  virtual int GetRs485(int fd, serial_rs485& config);
  // Sets them (TIOCSRS485); the driver writes back what it took. 0 or an errno.
  virtual int SetRs485(int fd, serial_rs485& config);
};

// The real system calls.
PosixSerialSystem& RealPosixSerialSystem();

class PosixSerialPort final : public SerialPort {
 public:
  explicit PosixSerialPort(PosixSerialSystem& system = RealPosixSerialSystem());
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  SerialStatus Open(const std::string& device) override;
  void Close() override;
  bool IsOpen() const override { return fd_ >= 0; }
  std::intptr_t InputHandle() const override { return fd_ >= 0 ? fd_ : kNoInputHandle; }
  SerialStatus GetLineSettings(LineSettings& settings) override;
  SerialStatus SetLineSettings(const LineSettings& settings) override;
  SerialTimeouts GetTimeouts() const override { return timeouts_; }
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

 private:
  // One read of up to room bytes: the count read, 0 when nothing waits, or -1
  // with status set when the port failed.
  ssize_t ReadOnce(char* into, std::size_t room, SerialStatus& status);
  // Reads what waits into bytes[got..count); false when the line failed (status says why).
  bool ReadAvailable(std::size_t count, std::string& bytes, std::size_t& got, SerialStatus& status);
  // Waits for bytes until deadlineUs; false when the deadline passed or the line failed.
  bool AwaitInput(std::int64_t deadlineUs, SerialStatus& status);
  SerialStatus WaitOutputQueueEmpty(std::int64_t deadlineUs, std::int64_t charUs);
  SerialStatus WaitShiftRegisterEmpty(std::int64_t deadlineUs, std::int64_t charUs);
  SerialStatus Failure(const std::string& what, int error) const;

  PosixSerialSystem& system_;
  int fd_ = -1;
  std::string device_;
  SerialTimeouts timeouts_;
  std::size_t unwaitedBytes_ = 0;  // written since the last transmitter wait or purge
};
