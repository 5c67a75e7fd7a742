#pragma once
// A serial port as the link sees it: one small interface with no operating
// system type in sight. CreateSerialPort() gives the backend of this system;
// tests of the link may put a recording stand-in in its place.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// What went wrong, coarse enough for a caller to act on.
enum class SerialError {
  None,
  NotOpen,       // the port is closed
  NoDevice,      // no such device, or not a serial device
  Busy,          // another program or descriptor holds the device
  Denied,        // no permission
  Settings,      // the device did not take the line settings
  TimedOut,      // a write or a wait did not finish within its bound
  Disconnected,  // the device went away (unplugged, peer of a pty closed)
  Unsupported,   // the device has no such function (modem lines on a pty)
  Io,            // any other failure of the system call
};

// A success flag with the error and the text "what we tried: what the OS said".
struct SerialStatus {
  SerialError error = SerialError::None;
  int osCode = 0;
  std::string text;

  bool ok() const { return error == SerialError::None; }
  explicit operator bool() const { return ok(); }
};

enum class Parity { None, Odd, Even };
enum class StopBits { One, Two };
enum class FlowControl { None, RtsCts, XonXoff };
enum class ModemLine { Dtr, Rts };

struct LineSettings {
  std::uint32_t baud = 9600;
  int dataBits = 8;
  Parity parity = Parity::None;
  StopBits stopBits = StopBits::One;
  FlowControl flow = FlowControl::None;

  bool operator==(const LineSettings&) const = default;
};

// Time-outs in milliseconds, with the meaning of the Windows comm API:
// a read ends at its count, when readInterval passes after a byte without the
// next one (0: no interval limit), or when readTotalPerByte * count +
// readTotalConstant have passed since the call (both 0: no total limit).
// readInterval kReadReturnAtOnce with both totals 0 gives what waits, at once.
// A write is bounded by writeTotalPerByte * count + writeTotalConstant (both
// 0: unbounded).
struct SerialTimeouts {
  static constexpr std::uint32_t kReadReturnAtOnce = 0xFFFFFFFF;

  std::uint32_t readInterval = 0;
  std::uint32_t readTotalPerByte = 0;
  std::uint32_t readTotalConstant = 0;
  std::uint32_t writeTotalPerByte = 0;
  std::uint32_t writeTotalConstant = 0;

  bool operator==(const SerialTimeouts&) const = default;
};

// The driver's own RS-485 direction control: it raises and drops RTS around
// every transmission, at the moment the last bit has left the shift register.
struct Rs485Mode {
  bool enabled = false;
  bool rtsOnSend = true;            // RTS high (else low) while sending
  bool rtsAfterSend = false;        // RTS high (else low) after sending
  std::uint32_t delayBeforeMs = 0;  // from RTS switching on to the first bit
  std::uint32_t delayAfterMs = 0;   // from the last bit to RTS switching back

  bool operator==(const Rs485Mode&) const = default;
};

// What a port can do. A local device can do all of it; a port on another
// computer says here what the network takes away.
struct PortAbilities {
  // Reached across a network: times are arrival times after the server has
  // batched bytes, and transmitter-empty waits are line-time estimates.
  bool remote = false;
  bool lineSettings = true;  // the baud rate and framing reach the line
  bool modemLines = true;    // DTR and RTS reach the line
  bool purge = true;         // a purge reaches the line's queues
  // A read says Disconnected when the line goes, and input that brings no
  // data (protocol bytes) is no sign of a hang-up.
  bool tellsHangUp = false;

  bool operator==(const PortAbilities&) const = default;
};

// Line errors counted since the port opened, where the port reports them.
struct LineErrorCounts {
  std::uint64_t overrun = 0;
  std::uint64_t parity = 0;
  std::uint64_t framing = 0;
  std::uint64_t breaks = 0;

  bool operator==(const LineErrorCounts&) const = default;
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Opens an existing device for reading and writing, held exclusively (a
  // second open of the same device fails, also for root); raw (no echo, no
  // line editing) at the device's rate; DTR and RTS low.
  virtual SerialStatus Open(const std::string& device) = 0;
  // Discards the bytes not yet sent and closes the device without waiting for
  // the line; a closed port stays closed.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // What the system's event loop can watch to learn that received bytes wait
  // (a descriptor on POSIX); kNoInputHandle while closed or where there is none.
  static constexpr std::intptr_t kNoInputHandle = -1;
  virtual std::intptr_t InputHandle() const { return kNoInputHandle; }

  // The device's current line settings.
  virtual SerialStatus GetLineSettings(LineSettings& settings) = 0;
  // Makes the line raw with these settings; fails unless the device took all of them.
  virtual SerialStatus SetLineSettings(const LineSettings& settings) = 0;

  virtual SerialTimeouts GetTimeouts() const = 0;
  // Sets the time-outs of every later read and write.
  virtual SerialStatus SetTimeouts(const SerialTimeouts& timeouts) = 0;

  // The count of received bytes waiting to be read (at least those a read
  // of that count gives at once).
  virtual SerialStatus BytesWaiting(std::size_t& count) = 0;
  // Reads up to count bytes into bytes (replacing its content), ending as the
  // time-outs say. Ending at a time-out is no error; bytes holds what came.
  virtual SerialStatus Read(std::size_t count, std::string& bytes) = 0;
  // Writes bytes within the write time-out; written is the count queued.
  // Fails with TimedOut when not all of them could be written.
  virtual SerialStatus Write(std::string_view bytes, std::size_t& written) = 0;
  // Discards both queues: received bytes not yet read and bytes not yet sent.
  virtual SerialStatus Purge() = 0;
  // Discards the bytes not yet sent; received bytes stay.
  virtual SerialStatus PurgeOutput() = 0;
  // Reads what waits now, up to max bytes, without waiting (empty when
  // nothing waits). Safe on another thread than the writes, purges and line
  // changes (the receive thread); not during Open, settings or Close.
  virtual SerialStatus ReadWaiting(std::size_t max, std::string& bytes) = 0;

  // Raises (high = true) or drops a modem control line.
  virtual SerialStatus SetModemLine(ModemLine line, bool high) = 0;
  // Waits until the last byte written has left the transmitter, bounded by
  // the write time-out of the bytes written since the last wait or purge;
  // returns at once when nothing was written since then.
  virtual SerialStatus WaitTransmitterEmpty() = 0;
  // Switches the driver's RS-485 mode on or off with mode's options, keeping
  // its other RS-485 settings; Unsupported where the driver has none.
  virtual SerialStatus SetRs485Mode(const Rs485Mode& mode);
  // The driver's RS-485 mode as it is now, whoever set it; Unsupported where
  // the driver has none.
  virtual SerialStatus GetRs485Mode(Rs485Mode& mode);
  // What this port can do as it is open now.
  virtual PortAbilities Abilities() const { return {}; }
  // The line errors the port has reported since it opened (none where it
  // reports none).
  virtual LineErrorCounts LineErrors() const { return {}; }
};

// The serial port of this system, closed: its Open takes a device path of
// this system or a network address (platform/serial/networkaddress.h) and
// uses the backend that serves it.
std::unique_ptr<SerialPort> CreateSerialPort();
