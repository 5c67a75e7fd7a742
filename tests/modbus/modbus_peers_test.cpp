// Modbus RTU traffic between peers nobody here wrote, on rs485bus: a
// libmodbus master on node 5 polls a libmodbus slave on node 4, and node 3
// decodes what it hears. Both peers sit behind transceivers that do not hear
// themselves (--no-echo), as the library expects.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <modbus.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "busprocess.h"
#include "modbus/crc.h"
#include "modbus/rtufeed.h"
#include "platform/serial/serialport_posix.h"
#include "received/framestamp.h"
#include "support/modbuspeer.h"
#include "support/rtulistener.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Slow enough that a busy machine does not split a frame at the gap.
constexpr int kBaud = 1200;
constexpr int kSlave = 17;

TEST(ModbusPeers, EveryFrameOfALibraryPollDecodesPairsAndCountsAsTheMasterDidIt) {
  TempDir dir;
  BusProcess bus;
  ASSERT_TRUE(bus.Start(RS485BUS_PATH, {"--dir", dir.path(), "--nodes", "3,4,5,6", "--baud",
                                        std::to_string(kBaud), "--no-echo", "4,5"}));
  RtuListener listener(bus.Link(3), kBaud);
  LibrarySlave slave(bus.Link(4), kBaud, kSlave, 60'000);
  ASSERT_TRUE(slave.Ok());
  modbus_t* master = ConnectRtu(bus.Link(5), kBaud, kSlave, 1000);
  ASSERT_NE(master, nullptr);

  // Each call: request, reply (or exception); a pause keeps frames apart.
  uint8_t bits[16];
  uint16_t registers[16];
  const uint8_t written[3] = {1, 0, 1};
  const uint16_t values[2] = {7, 8};
  const auto pause = [] { usleep(100'000); };
  EXPECT_EQ(modbus_read_bits(master, 0, 8, bits), 8);
  pause();
  EXPECT_EQ(modbus_read_input_bits(master, 0, 6, bits), 6);
  pause();
  EXPECT_EQ(modbus_read_registers(master, 2, 3, registers), 3);
  pause();
  EXPECT_EQ(registers[0], 102);
  EXPECT_EQ(modbus_read_input_registers(master, 0, 2, registers), 2);
  pause();
  EXPECT_EQ(modbus_write_bit(master, 5, 1), 1);
  pause();
  EXPECT_EQ(modbus_write_register(master, 4, 1234), 1);
  pause();
  EXPECT_EQ(modbus_write_bits(master, 8, 3, written), 3);
  pause();
  EXPECT_EQ(modbus_write_registers(master, 10, 2, values), 2);
  pause();
  EXPECT_EQ(modbus_read_registers(master, 40, 2, registers), -1);  // Illegal Data Address
  pause();
  modbus_set_slave(master, MODBUS_BROADCAST_ADDRESS);
  modbus_write_register(master, 1, 5);  // no reply to wait for, whatever it returns
  pause();
  modbus_set_slave(master, 9);  // nobody answers
  EXPECT_EQ(modbus_read_registers(master, 0, 1, registers), -1);
  pause();

  // A frame with a wrong CRC, from another node.
  std::string broken = WithModbusCrc(std::string("\x11\x03\x00\x00\x00\x01", 6));
  broken.back() ^= 0x01;
  const int raw = open(bus.Link(6).c_str(), O_RDWR | O_NOCTTY);
  ASSERT_EQ(write(raw, broken.data(), broken.size()), ssize_t(broken.size()));
  usleep(50'000);
  close(raw);
  modbus_close(master);
  modbus_free(master);
  listener.Stop();

  const RtuMonitor& monitor = listener.monitor();
  const ReceivedBytes& bytes = listener.bytes();
  ASSERT_EQ(monitor.Frames(), bytes.Frames().Count());
  std::string seen;
  for (size_t i = 0; i < bytes.Frames().Count(); ++i) {
    const Frame frame = bytes.Frames().At(i);
    seen += FrameStampText(frame) +
            DecodeRtuFrame(bytes.Copy(frame.offset, frame.size), monitor.NoteOf(i).Role()).text +
            " " + RtuNoteText(monitor.NoteOf(i)) + "\n";
  }
  SCOPED_TRACE(seen);
  // 9 requests with replies, a broadcast, one unanswered request, the broken frame.
  ASSERT_EQ(monitor.Frames(), 21u);
  for (size_t i = 0; i < 18; ++i) {
    const RtuNote note = monitor.NoteOf(i);
    EXPECT_FALSE(note.flags & kRtuCrcBad) << i;
    EXPECT_EQ(note.Role(), i % 2 ? RtuRole::Reply : RtuRole::Request) << i;
    EXPECT_TRUE(!(i % 2) || note.response) << i;
  }
  EXPECT_EQ(monitor.NoteOf(18).flags, kRtuRequest | kRtuBroadcast);
  EXPECT_EQ(monitor.NoteOf(19).flags, kRtuRequest | kRtuNoReply);
  EXPECT_TRUE(monitor.NoteOf(20).flags & kRtuCrcBad);

  const DeviceCounts& device = monitor.Devices().at(kSlave);
  EXPECT_EQ(device.requests, 10u);  // the broken frame reads as a request to 17
  EXPECT_EQ(device.replies, 9u);
  EXPECT_EQ(device.exceptions, 1u);
  EXPECT_EQ(device.crcErrors, 1u);
  EXPECT_EQ(device.noReplies, 1u);  // the broken one: its device ignored it
  EXPECT_GE(device.minResponse, milliseconds(10));
  EXPECT_EQ(monitor.Devices().at(0).requests, 1u);
  EXPECT_EQ(monitor.Devices().at(9).requests, 1u);
  EXPECT_EQ(monitor.Devices().at(9).noReplies, 1u);
}

}  // namespace
