#include "platform/serial/serialport_posix.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/serial/eintr_posix.h"
#include "platform/serial/portstatus.h"
#include "platform/serial/serialbaud_posix.h"

namespace {

using portstatus::DeadlineUs;
using portstatus::kNoDeadline;
using portstatus::NotOpen;
using portstatus::Status;
// The shortest pause between two looks at the transmitter.
constexpr std::int64_t kMinPollUs = 100;
// The room a read of what waits offers first: what a tty's line discipline holds.
constexpr std::size_t kFirstReadRoom = 4096;
// What the transmitter wait allows beyond the line time of the bytes.
constexpr std::int64_t kTxMarginUs = 500'000;

SerialError ErrorOf(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return SerialError::NoDevice;
    case EBUSY:
    case EAGAIN:
      return SerialError::Busy;
    case EACCES:
    case EPERM:
      return SerialError::Denied;
    case EIO:
    case EPIPE:
      return SerialError::Disconnected;
    case ENOTTY:
    case EINVAL:
      return SerialError::Unsupported;
    default:
      return SerialError::Io;
  }
}

int DataBitsFlag(int dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

int DataBitsOf(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5:
      return 5;
    case CS6:
      return 6;
    case CS7:
      return 7;
    default:
      return 8;
  }
}

std::string Describe(const LineSettings& s) {
  const char parity = s.parity == Parity::None ? 'N' : s.parity == Parity::Odd ? 'O' : 'E';
  const char* flow = s.flow == FlowControl::None     ? ""
                     : s.flow == FlowControl::RtsCts ? " RTS/CTS"
                                                     : " XON/XOFF";
  return std::to_string(s.baud) + ' ' + std::to_string(s.dataBits) + parity +
         (s.stopBits == StopBits::One ? '1' : '2') + flow;
}

// Bytes in and out unchanged: no echo, no line editing, no translation, no
// software flow control; baud rate, stop bits and hardware flow stay as they are.
void MakeRaw(termios& t) {
  cfmakeraw(&t);
  // HUPCL off: closing must not drop DTR and RTS behind the link's back.
  t.c_cflag &= ~HUPCL;
  t.c_cflag |= CLOCAL | CREAD;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  // The descriptor never blocks and the time-outs are ours. VMIN 1 keeps an
  // empty read at EAGAIN, so that end of file means a hang-up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

void ApplyLineSettings(termios& t, const LineSettings& s) {
  MakeRaw(t);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  t.c_cflag |= DataBitsFlag(s.dataBits);
  if (s.parity != Parity::None) t.c_cflag |= PARENB;
  if (s.parity == Parity::Odd) t.c_cflag |= PARODD;
  if (s.stopBits == StopBits::Two) t.c_cflag |= CSTOPB;
  if (s.flow == FlowControl::RtsCts) t.c_cflag |= CRTSCTS;
  if (s.flow == FlowControl::XonXoff) t.c_iflag |= IXON | IXOFF;
}

// Makes the tty raw; 0 or an errno.
int MakeRawNow(int fd) {
  termios t{};
  if (RetryOnEintr([&] { return tcgetattr(fd, &t); }) != 0) return errno;
  MakeRaw(t);
  if (RetryOnEintr([&] { return tcsetattr(fd, TCSANOW, &t); }) != 0) return errno;
  return 0;
}

}  // namespace

std::int64_t PosixSerialSystem::NowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

int PosixSerialSystem::Wait(int fd, short events, std::int64_t timeoutUs) {
  pollfd entry{fd, events, 0};
  timespec limit{};
  timespec* timeout = nullptr;
  if (timeoutUs != kNoDeadline) {
    timeoutUs = std::max<std::int64_t>(timeoutUs, 0);
    limit = {time_t(timeoutUs / 1'000'000), long(timeoutUs % 1'000'000) * 1000};
    timeout = &limit;
  }
  const int ready = ppoll(&entry, fd < 0 ? 0 : 1, timeout, nullptr);
  return ready <= 0 ? ready : entry.revents;
}

int PosixSerialSystem::ChangeModemBits(int fd, bool raise, int bits) {
  return RetryOnEintr([&] { return ioctl(fd, raise ? TIOCMBIS : TIOCMBIC, &bits); }) == 0 ? 0
                                                                                          : errno;
}

int PosixSerialSystem::OutputQueue(int fd, int& count) {
  return RetryOnEintr([&] { return ioctl(fd, TIOCOUTQ, &count); }) == 0 ? 0 : errno;
}

int PosixSerialSystem::ShiftRegisterEmpty(int fd, bool& empty) {
  int lineStatus = 0;
  if (RetryOnEintr([&] { return ioctl(fd, TIOCSERGETLSR, &lineStatus); }) != 0) return errno;
  empty = (lineStatus & TIOCSER_TEMT) != 0;
  return 0;
}

int PosixSerialSystem::GetRs485(int fd, serial_rs485& config) {
  return RetryOnEintr([&] { return ioctl(fd, TIOCGRS485, &config); }) == 0 ? 0 : errno;
}

int PosixSerialSystem::SetRs485(int fd, serial_rs485& config) {
  return RetryOnEintr([&] { return ioctl(fd, TIOCSRS485, &config); }) == 0 ? 0 : errno;
}

PosixSerialSystem& RealPosixSerialSystem() {
  static PosixSerialSystem system;
  return system;
}

PosixSerialPort::PosixSerialPort(PosixSerialSystem& system) : system_(system) {}

PosixSerialPort::~PosixSerialPort() {
  Close();
}

SerialStatus PosixSerialPort::Failure(const std::string& what, int error) const {
  return {ErrorOf(error), error, what + ' ' + device_ + ": " + std::strerror(error)};
}

SerialStatus PosixSerialPort::Open(const std::string& device) {
  Close();
  device_ = device;
  const int fd = RetryOnEintr(
      [&] { return ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) return Failure("open", errno);
  // flock keeps out root, TIOCEXCL programs that do not flock. The lock comes
  // first, so that a failed open leaves the holder's exclusive mark alone.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
    const int error = errno;
    ::close(fd);
    SerialStatus status = Failure("open", error);
    if (error == ENOTTY) status.error = SerialError::NoDevice;
    if (error == EWOULDBLOCK) status = Status(SerialError::Busy, "open " + device + ": in use");
    return status;
  }
  // A tty starts as a terminal that echoes what it receives (onto the bus, on
  // RS-485): raw from now on, before any line setting can be refused.
  if (const int error = MakeRawNow(fd); error != 0) {
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    return Failure("set raw mode on", error);
  }
  // Linux raises DTR and RTS on open; an RS-485 driver steered by them would
  // grab the bus. A pty has no modem lines, hence no check.
  system_.ChangeModemBits(fd, false, TIOCM_DTR | TIOCM_RTS);
  fd_ = fd;
  unwaitedBytes_ = 0;
  return {};
}

void PosixSerialPort::Close() {
  if (fd_ < 0) return;
  // The exclusive mark stays on the tty while another descriptor holds it
  // (the bus holds its ptys): clear it so the next open by a user works.
  ioctl(fd_, TIOCNXCL);
  // Linux's close waits until the output has drained (up to 30 s on a UART
  // held by flow control); what was not yet sent is discarded instead.
  tcflush(fd_, TCOFLUSH);
  ::close(fd_);
  fd_ = -1;
}

SerialStatus PosixSerialPort::GetLineSettings(LineSettings& settings) {
  if (!IsOpen()) return NotOpen("read the line settings");
  termios t{};
  if (RetryOnEintr([&] { return tcgetattr(fd_, &t); }) != 0)
    return Failure("read the line settings of", errno);
  if (const int error = GetBaudRate(fd_, settings.baud); error != 0)
    return Failure("read the baud rate of", error);
  settings.dataBits = DataBitsOf(t.c_cflag);
  settings.parity = !(t.c_cflag & PARENB)  ? Parity::None
                    : (t.c_cflag & PARODD) ? Parity::Odd
                                           : Parity::Even;
  settings.stopBits = (t.c_cflag & CSTOPB) ? StopBits::Two : StopBits::One;
  settings.flow = (t.c_cflag & CRTSCTS)               ? FlowControl::RtsCts
                  : (t.c_iflag & (IXON | IXOFF)) != 0 ? FlowControl::XonXoff
                                                      : FlowControl::None;
  return {};
}

SerialStatus PosixSerialPort::SetLineSettings(const LineSettings& settings) {
  if (!IsOpen()) return NotOpen("set the line settings");
  if (settings.dataBits < 5 || settings.dataBits > 8 || settings.baud == 0)
    return Status(SerialError::Settings, "set the line settings of " + device_ + ": " +
                                             Describe(settings) + " is invalid");
  termios t{};
  if (RetryOnEintr([&] { return tcgetattr(fd_, &t); }) != 0)
    return Failure("read the line settings of", errno);
  ApplyLineSettings(t, settings);
  if (RetryOnEintr([&] { return tcsetattr(fd_, TCSANOW, &t); }) != 0)
    return Failure("set the line settings of", errno);
  if (const int error = SetBaudRate(fd_, settings.baud); error != 0)
    return Failure("set the baud rate of", error);
  // tcsetattr succeeds when any one change took: read back to know.
  LineSettings actual;
  if (SerialStatus status = GetLineSettings(actual); !status) return status;
  if (actual != settings)
    return Status(SerialError::Settings, "set the line settings of " + device_ + ": asked for " +
                                             Describe(settings) + ", the device took " +
                                             Describe(actual));
  return {};
}

SerialStatus PosixSerialPort::SetTimeouts(const SerialTimeouts& timeouts) {
  if (!IsOpen()) return NotOpen("set the time-outs");
  timeouts_ = timeouts;
  return {};
}

SerialStatus PosixSerialPort::BytesWaiting(std::size_t& count) {
  count = 0;
  if (!IsOpen()) return NotOpen("count the input");
  int waiting = 0;
  if (RetryOnEintr([&] { return ioctl(fd_, FIONREAD, &waiting); }) != 0)
    return Failure("count the input of", errno);
  count = std::size_t(waiting);
  return {};
}

ssize_t PosixSerialPort::ReadOnce(char* into, std::size_t room, SerialStatus& status) {
  const ssize_t n = RetryOnEintr([&] { return ::read(fd_, into, room); });
  if (n > 0) return n;
  if (n < 0 && errno == EAGAIN) return 0;
  // A tty gives end of file once it was hung up.
  status = n == 0 ? Status(SerialError::Disconnected, "read " + device_ + ": hung up")
                  : Failure("read", errno);
  return -1;
}

bool PosixSerialPort::ReadAvailable(std::size_t count, std::string& bytes, std::size_t& got,
                                    SerialStatus& status) {
  while (got < count) {
    const ssize_t n = ReadOnce(bytes.data() + got, count - got, status);
    if (n <= 0) return n == 0;
    got += std::size_t(n);
  }
  return true;
}

bool PosixSerialPort::AwaitInput(std::int64_t deadlineUs, SerialStatus& status) {
  const std::int64_t now = system_.NowUs();
  if (now >= deadlineUs) return false;
  // A signal ends the wait early; the caller's loop looks at the time again.
  const int events =
      system_.Wait(fd_, POLLIN, deadlineUs == kNoDeadline ? kNoDeadline : deadlineUs - now);
  if (events < 0 && errno == EINTR) return true;
  if (events < 0) {
    status = Failure("wait for input of", errno);
    return false;
  }
  if (!(events & POLLIN) && (events & (POLLHUP | POLLERR | POLLNVAL))) {
    status = Status(SerialError::Disconnected, "read " + device_ + ": hung up");
    return false;
  }
  return true;
}

SerialStatus PosixSerialPort::Read(std::size_t count, std::string& bytes) {
  bytes.clear();
  if (!IsOpen()) return NotOpen("read");
  const SerialTimeouts t = timeouts_;
  const bool atOnce = t.readInterval == SerialTimeouts::kReadReturnAtOnce &&
                      t.readTotalPerByte == 0 && t.readTotalConstant == 0;
  const std::int64_t intervalUs =
      t.readInterval == 0 || atOnce ? kNoDeadline : std::int64_t(t.readInterval) * 1000;
  const std::int64_t totalDeadline =
      DeadlineUs(system_.NowUs(), t.readTotalPerByte, t.readTotalConstant, count);
  bytes.resize(count);
  std::size_t got = 0;
  std::int64_t lastByteUs = 0;
  SerialStatus status;
  for (;;) {
    const std::size_t before = got;
    if (!ReadAvailable(count, bytes, got, status) || got == count || atOnce) break;
    // The interval timer starts at the first byte and restarts at every byte.
    if (got > before) lastByteUs = system_.NowUs();
    std::int64_t deadline = totalDeadline;
    if (got > 0 && intervalUs != kNoDeadline)
      deadline = std::min(deadline, lastByteUs + intervalUs);
    if (!AwaitInput(deadline, status)) break;
  }
  bytes.resize(got);
  return status;
}

SerialStatus PosixSerialPort::Write(std::string_view bytes, std::size_t& written) {
  written = 0;
  if (!IsOpen()) return NotOpen("write");
  const std::int64_t deadline = DeadlineUs(system_.NowUs(), timeouts_.writeTotalPerByte,
                                           timeouts_.writeTotalConstant, bytes.size());
  while (written < bytes.size()) {
    const ssize_t n =
        RetryOnEintr([&] { return ::write(fd_, bytes.data() + written, bytes.size() - written); });
    if (n > 0) {
      written += std::size_t(n);
      unwaitedBytes_ += std::size_t(n);
      continue;
    }
    if (n == 0 || errno != EAGAIN) return Failure("write", n == 0 ? EIO : errno);
    const std::int64_t now = system_.NowUs();
    if (now >= deadline) {
      SerialStatus status =
          Status(SerialError::TimedOut, "write " + device_ + ": timed out after " +
                                            std::to_string(written) + " of " +
                                            std::to_string(bytes.size()) + " bytes");
      status.osCode = EAGAIN;  // what the last write said: no room for more
      return status;
    }
    const int events =
        system_.Wait(fd_, POLLOUT, deadline == kNoDeadline ? kNoDeadline : deadline - now);
    if (events < 0 && errno != EINTR) return Failure("wait to write", errno);
    if (!(events & POLLOUT) && (events & (POLLHUP | POLLERR | POLLNVAL)))
      return Status(SerialError::Disconnected, "write " + device_ + ": hung up");
  }
  return {};
}

SerialStatus PosixSerialPort::Purge() {
  if (!IsOpen()) return NotOpen("purge");
  unwaitedBytes_ = 0;
  if (RetryOnEintr([&] { return tcflush(fd_, TCIOFLUSH); }) != 0) return Failure("purge", errno);
  return {};
}

SerialStatus PosixSerialPort::PurgeOutput() {
  if (!IsOpen()) return NotOpen("purge");
  unwaitedBytes_ = 0;
  if (RetryOnEintr([&] { return tcflush(fd_, TCOFLUSH); }) != 0) return Failure("purge", errno);
  return {};
}

SerialStatus PosixSerialPort::ReadWaiting(std::size_t max, std::string& bytes) {
  bytes.clear();
  if (!IsOpen()) return NotOpen("read");
  std::size_t got = 0;
  SerialStatus status;
  // A tty's read gives everything that waits, up to the room offered: a
  // read that leaves room over emptied the queue, and no second read is
  // needed to learn that. The room grows only when a read fills it.
  for (std::size_t room = std::min(max, kFirstReadRoom); got < max;
       room = std::min(max, room * 8)) {
    bytes.resize(room);
    const ssize_t n = ReadOnce(bytes.data() + got, room - got, status);
    if (n <= 0) break;
    got += std::size_t(n);
    if (got < room) break;
  }
  bytes.resize(got);
  return status;
}

SerialStatus PosixSerialPort::SetModemLine(ModemLine line, bool high) {
  if (!IsOpen()) return NotOpen("set a modem line");
  const int bit = line == ModemLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
  if (const int error = system_.ChangeModemBits(fd_, high, bit); error != 0)
    return Failure(
        std::string(high ? "raise " : "drop ") + (line == ModemLine::Dtr ? "DTR on" : "RTS on"),
        error);
  return {};
}

SerialStatus PosixSerialPort::WaitOutputQueueEmpty(std::int64_t deadlineUs, std::int64_t charUs) {
  for (;;) {
    int queued = 0;
    if (const int error = system_.OutputQueue(fd_, queued); error != 0)
      return Failure("count the output of", error);
    if (queued == 0) return {};
    const std::int64_t now = system_.NowUs();
    if (now >= deadlineUs)
      return Status(SerialError::TimedOut, "wait for the transmitter of " + device_ + ": " +
                                               std::to_string(queued) + " bytes still queued");
    system_.Wait(-1, 0, std::min(deadlineUs - now, std::max(queued * charUs, kMinPollUs)));
  }
}

SerialStatus PosixSerialPort::WaitShiftRegisterEmpty(std::int64_t deadlineUs, std::int64_t charUs) {
  for (;;) {
    bool empty = false;
    const int error = system_.ShiftRegisterEmpty(fd_, empty);
    const std::int64_t now = system_.NowUs();
    if (error != 0) {
      // The driver cannot tell: the last byte may still be in the UART's FIFO
      // or shift register, so give it one character time to leave.
      system_.Wait(-1, 0, std::min(deadlineUs - now, charUs));
      return {};
    }
    if (empty) return {};
    if (now >= deadlineUs)
      return Status(SerialError::TimedOut,
                    "wait for the transmitter of " + device_ + ": shift register not empty");
    system_.Wait(-1, 0, std::min(deadlineUs - now, std::max(charUs, kMinPollUs)));
  }
}

SerialStatus PosixSerialPort::WaitTransmitterEmpty() {
  if (!IsOpen()) return NotOpen("wait for the transmitter");
  // Nothing written: no transmission ends, so there is nothing to wait for.
  if (unwaitedBytes_ == 0) return {};
  const std::size_t bytes = unwaitedBytes_;
  unwaitedBytes_ = 0;
  std::uint32_t baud = 0;
  if (GetBaudRate(fd_, baud) != 0 || baud == 0) baud = 9600;
  const std::int64_t charUs = (10'000'000 + baud - 1) / baud;  // 10 bit times: 8N1
  const std::int64_t now = system_.NowUs();
  std::int64_t deadline =
      DeadlineUs(now, timeouts_.writeTotalPerByte, timeouts_.writeTotalConstant, bytes);
  // Unbounded writes still get a bounded wait: twice the line time and 500 ms.
  if (deadline == kNoDeadline) deadline = now + 2 * charUs * std::int64_t(bytes) + kTxMarginUs;
  // However short the write time-out, the bytes get their time on the line
  // (a slow rate): RTS dropped earlier would cut the frame.
  deadline = std::max(deadline, now + charUs * std::int64_t(bytes) + kTxMarginUs);
  if (SerialStatus status = WaitOutputQueueEmpty(deadline, charUs); !status) return status;
  return WaitShiftRegisterEmpty(deadline, charUs);
}

SerialStatus PosixSerialPort::GetRs485Mode(Rs485Mode& mode) {
  if (!IsOpen()) return NotOpen("read the RS-485 mode");
  serial_rs485 config{};
  if (const int error = system_.GetRs485(fd_, config); error != 0)
    return Failure("read the RS-485 mode of", error);
  mode.enabled = config.flags & SER_RS485_ENABLED;
  mode.rtsOnSend = config.flags & SER_RS485_RTS_ON_SEND;
  mode.rtsAfterSend = config.flags & SER_RS485_RTS_AFTER_SEND;
  mode.delayBeforeMs = config.delay_rts_before_send;
  mode.delayAfterMs = config.delay_rts_after_send;
  return {};
}

SerialStatus PosixSerialPort::SetRs485Mode(const Rs485Mode& mode) {
  if (!IsOpen()) return NotOpen("set the RS-485 mode");
  // Read first: the flags and fields this mode does not name stay the driver's.
  serial_rs485 config{};
  if (const int error = system_.GetRs485(fd_, config); error != 0)
    return Failure("read the RS-485 mode of", error);
  const auto flag = [&config](std::uint32_t bit, bool on) {
    config.flags = on ? config.flags | bit : config.flags & ~bit;
  };
  flag(SER_RS485_ENABLED, mode.enabled);
  if (mode.enabled) {
    flag(SER_RS485_RTS_ON_SEND, mode.rtsOnSend);
    flag(SER_RS485_RTS_AFTER_SEND, mode.rtsAfterSend);
    config.delay_rts_before_send = mode.delayBeforeMs;
    config.delay_rts_after_send = mode.delayAfterMs;
  }
  if (const int error = system_.SetRs485(fd_, config); error != 0)
    return Failure("set the RS-485 mode of", error);
  if (mode.enabled && !(config.flags & SER_RS485_ENABLED))
    return Status(SerialError::Unsupported,
                  "set the RS-485 mode of " + device_ + ": the driver left it off");
  return {};
}
