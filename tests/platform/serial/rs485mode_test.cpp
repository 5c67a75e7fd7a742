// The driver's RS-485 mode. A pty has none: the refusal is shown on a real
// pty; what a driver that has it is asked is shown through a stand-in of the
// two ioctls (TIOCGRS485, TIOCSRS485), on a port opened on a real pty.
#include <gtest/gtest.h>
#include <linux/serial.h>

#include "platform/serial/serialport_posix.h"
#include "serial_pty.h"

namespace {

class Rs485Driver : public PosixSerialSystem {
 public:
  int GetRs485(int, serial_rs485& config) override {
    ++reads;
    config = state;
    return 0;
  }
  int SetRs485(int, serial_rs485& config) override {
    written.push_back(config);
    state = config;
    if (ignoresEnable) state.flags &= ~SER_RS485_ENABLED;
    config = state;
    return 0;
  }

  serial_rs485 state{};
  std::vector<serial_rs485> written;
  int reads = 0;
  bool ignoresEnable = false;
};

TEST(Rs485Mode, TheDriverGetsTheFlagsAndDelaysAndKeepsItsOtherSettings) {
  PtyPair pty;
  Rs485Driver driver;
  driver.state.flags = SER_RS485_RX_DURING_TX | SER_RS485_RTS_AFTER_SEND;
  PosixSerialPort port(driver);
  ASSERT_TRUE(port.Open(pty.path()));
  const struct {
    Rs485Mode mode;
    std::uint32_t flags, before, after;
  } cases[] = {
      {{true, true, false, 2, 3},
       SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND | SER_RS485_RX_DURING_TX,
       2,
       3},
      {{true, false, true, 0, 10},
       SER_RS485_ENABLED | SER_RS485_RTS_AFTER_SEND | SER_RS485_RX_DURING_TX,
       0,
       10},
      // Off: only the enable flag changes.
      {{false, true, false, 7, 7}, SER_RS485_RTS_AFTER_SEND | SER_RS485_RX_DURING_TX, 0, 10},
  };
  for (const auto& c : cases) {
    const SerialStatus status = port.SetRs485Mode(c.mode);
    EXPECT_TRUE(status) << status.text;
    ASSERT_FALSE(driver.written.empty());
    EXPECT_EQ(driver.written.back().flags, c.flags);
    EXPECT_EQ(driver.written.back().delay_rts_before_send, c.before);
    EXPECT_EQ(driver.written.back().delay_rts_after_send, c.after);
  }
  EXPECT_EQ(driver.reads, 3);
}

// As a device tree or an earlier program may have left it.
TEST(Rs485Mode, TheDriversModeIsReadAsItIs) {
  PtyPair pty;
  Rs485Driver driver;
  driver.state.flags = SER_RS485_ENABLED | SER_RS485_RTS_AFTER_SEND;
  driver.state.delay_rts_before_send = 4;
  driver.state.delay_rts_after_send = 5;
  PosixSerialPort port(driver);
  ASSERT_TRUE(port.Open(pty.path()));
  Rs485Mode mode;
  ASSERT_TRUE(port.GetRs485Mode(mode));
  EXPECT_EQ(mode, (Rs485Mode{true, false, true, 4, 5}));
  EXPECT_TRUE(driver.written.empty());
}

TEST(Rs485Mode, ADriverThatLeavesTheModeOffIsUnsupported) {
  PtyPair pty;
  Rs485Driver driver;
  driver.ignoresEnable = true;
  PosixSerialPort port(driver);
  ASSERT_TRUE(port.Open(pty.path()));
  EXPECT_EQ(port.SetRs485Mode({true}).error, SerialError::Unsupported);
}

TEST(Rs485Mode, APtyRefusesItAndAClosedPortIsNotOpen) {
  PtyPair pty;
  PosixSerialPort port;
  EXPECT_EQ(port.SetRs485Mode({true}).error, SerialError::NotOpen);
  ASSERT_TRUE(port.Open(pty.path()));
  const SerialStatus status = port.SetRs485Mode({true});
  EXPECT_EQ(status.error, SerialError::Unsupported);
  EXPECT_NE(status.text.find(pty.path() + ": Inappropriate ioctl for device"), std::string::npos)
      << status.text;
  Rs485Mode mode;
  EXPECT_EQ(port.GetRs485Mode(mode).error, SerialError::Unsupported);
}

}  // namespace
