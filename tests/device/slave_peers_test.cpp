// The slave core against a master nobody here wrote, on rs485bus: a libmodbus
// master on node 5 reads and writes every table kind of a DeviceResponder
// that a small loop drives on node 4, as the window does: it reads the port,
// takes a frame as ended after a quiet gap, and sends the plan's pieces after
// their delays. Both nodes sit behind transceivers that do not hear
// themselves (--no-echo), so the loop sees only the master's requests.
#include <gtest/gtest.h>
#include <modbus.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "busprocess.h"
#include "device/deviceresponder.h"
#include "hextext/hextext.h"
#include "platform/serial/serialport_posix.h"
#include "received/frameindex.h"
#include "received/framestamp.h"
#include "support/modbuspeer.h"
#include "support/rtulistener.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr int kSlave = 17;

// Node 4: the responder on the product's serial port, until stopped.
class SlaveLoop {
 public:
  SlaveLoop(const std::string& device, int baud)
      : baud_(baud),
        // Longer than 3.5 characters, with room for a loaded machine's scheduling.
        quietGap_(std::chrono::duration_cast<milliseconds>(FrameGapFor(baud, 0)) +
                  milliseconds(6)) {
    ok_ = port_.Open(device) && port_.SetLineSettings({uint32_t(baud)});
    responder_.SetBaud(baud);
    if (ok_) thread_ = std::thread([this] { Serve(); });
  }
  ~SlaveLoop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool Ok() const { return ok_; }
  // The responder, for as long as the lock is held.
  template <class Use>
  auto With(Use use) {
    std::lock_guard lock(mutex_);
    return use(responder_);
  }

 private:
  void Serve() {
    const int fd = int(port_.InputHandle());
    std::string frame;
    Clock::time_point lastByte;
    while (!stop_) {
      pollfd watch{fd, POLLIN, 0};
      const int timeout = frame.empty() ? 20 : int(quietGap_.count());
      if (poll(&watch, 1, timeout) > 0) {
        std::size_t waiting = 0;
        std::string bytes;
        if (port_.BytesWaiting(waiting) && waiting && port_.Read(waiting, bytes)) frame += bytes;
        lastByte = Clock::now();
        continue;
      }
      if (frame.empty()) continue;
      const ReplyPlan plan = With([&](DeviceResponder& r) { return r.Answer(frame); });
      frame.clear();
      Send(plan, lastByte);
    }
  }
  // The first piece's delay counts from the request's last byte, each later
  // one from the moment the piece before has left the line (the bus paces it).
  void Send(const ReplyPlan& plan, Clock::time_point from) {
    for (const ReplyPiece& piece : plan) {
      std::this_thread::sleep_until(from + piece.delay);
      std::size_t written = 0;
      port_.Write(piece.bytes, written);
      from = Clock::now() + ByteTimeFor(baud_) * piece.bytes.size();
    }
  }

  const int baud_;
  const milliseconds quietGap_;
  PosixSerialPort port_;
  bool ok_ = false;
  std::mutex mutex_;
  DeviceResponder responder_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

class SlavePeers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus_.Start(RS485BUS_PATH, {"--dir", dir_.path(), "--nodes", "3,4,5", "--baud",
                                           std::to_string(baud_), "--no-echo", "4,5"}));
    slave_ = std::make_unique<SlaveLoop>(bus_.Link(4), baud_);
    ASSERT_TRUE(slave_->Ok());
    slave_->With([](DeviceResponder& responder) {
      SlaveSettings settings;
      settings.enabled = true;
      settings.addresses = {kSlave};
      settings.lateMs = 600;  // twice the master's response time-out
      responder.SetSlave(settings);
      SlaveTable& table = responder.Table();
      for (uint16_t i = 0; i < 16; ++i) {
        table.Set(SlaveTableKind::Coil, i, i % 2);
        table.Set(SlaveTableKind::Discrete, i, i % 3 == 0);
        table.Set(SlaveTableKind::Input, i, uint16_t(200 + i));
        table.Set(SlaveTableKind::Holding, i, uint16_t(100 + i));
      }
      return 0;
    });
    master_ = ConnectRtu(bus_.Link(5), baud_, kSlave);
    ASSERT_NE(master_, nullptr);
  }
  void TearDown() override {
    if (master_) {
      modbus_close(master_);
      modbus_free(master_);
    }
    slave_.reset();
  }
  std::optional<uint16_t> Value(SlaveTableKind kind, uint16_t address) {
    return slave_->With([&](DeviceResponder& r) { return r.Table().Get(kind, address); });
  }
  void Arm(Fault fault) {
    slave_->With([&](DeviceResponder& r) {
      r.Fault().Arm(fault, 1);
      return 0;
    });
  }

  int baud_ = 19200;
  TempDir dir_;
  BusProcess bus_;
  std::unique_ptr<SlaveLoop> slave_;
  modbus_t* master_ = nullptr;
};

TEST_F(SlavePeers, AMasterReadsEveryTableKindAndItsWritesLand) {
  uint8_t bits[16];
  uint16_t registers[16];
  ASSERT_EQ(modbus_read_bits(master_, 0, 10, bits), 10) << modbus_strerror(errno);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(bits[i], i % 2) << i;
  ASSERT_EQ(modbus_read_input_bits(master_, 1, 6, bits), 6) << modbus_strerror(errno);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(bits[i], (i + 1) % 3 == 0) << i;
  ASSERT_EQ(modbus_read_registers(master_, 2, 3, registers), 3) << modbus_strerror(errno);
  EXPECT_EQ(registers[0], 102);
  EXPECT_EQ(registers[2], 104);
  ASSERT_EQ(modbus_read_input_registers(master_, 14, 2, registers), 2) << modbus_strerror(errno);
  EXPECT_EQ(registers[1], 215);

  const uint8_t coils[3] = {1, 1, 0};
  const uint16_t values[2] = {7, 8};
  EXPECT_EQ(modbus_write_bit(master_, 0, 1), 1) << modbus_strerror(errno);
  EXPECT_EQ(modbus_write_register(master_, 4, 1234), 1) << modbus_strerror(errno);
  EXPECT_EQ(modbus_write_bits(master_, 8, 3, coils), 3) << modbus_strerror(errno);
  EXPECT_EQ(modbus_write_registers(master_, 10, 2, values), 2) << modbus_strerror(errno);
  const uint16_t written[1] = {555};
  EXPECT_EQ(modbus_write_and_read_registers(master_, 3, 1, written, 3, 2, registers), 2)
      << modbus_strerror(errno);
  EXPECT_EQ(registers[0], 555);
  EXPECT_EQ(registers[1], 1234);
  EXPECT_EQ(Value(SlaveTableKind::Coil, 0), 1);
  EXPECT_EQ(Value(SlaveTableKind::Holding, 4), 1234);
  EXPECT_EQ(Value(SlaveTableKind::Coil, 8), 1);
  EXPECT_EQ(Value(SlaveTableKind::Coil, 9), 1);
  EXPECT_EQ(Value(SlaveTableKind::Coil, 10), 0);
  EXPECT_EQ(Value(SlaveTableKind::Holding, 10), 7);
  EXPECT_EQ(Value(SlaveTableKind::Holding, 11), 8);
  EXPECT_EQ(Value(SlaveTableKind::Holding, 3), 555);

  // Outside the table, to another address, to everyone.
  EXPECT_EQ(modbus_read_registers(master_, 15, 2, registers), -1);
  EXPECT_EQ(errno, EMBXILADD) << modbus_strerror(errno);
  modbus_set_slave(master_, 9);
  EXPECT_EQ(modbus_read_registers(master_, 0, 1, registers), -1);
  EXPECT_EQ(errno, ETIMEDOUT) << modbus_strerror(errno);
  modbus_set_slave(master_, MODBUS_BROADCAST_ADDRESS);
  modbus_write_register(master_, 5, 4321);  // no reply to wait for
  usleep(100'000);
  EXPECT_EQ(Value(SlaveTableKind::Holding, 5), 4321);
}

TEST_F(SlavePeers, EachFaultGivesTheErrorTheMasterReports) {
  struct Case {
    Fault fault;
    int error;  // errno of the failed read; 0: the read succeeds
  };
  const Case cases[] = {
      {{FaultKind::Crc}, EMBBADCRC},
      {{FaultKind::NoReply}, ETIMEDOUT},
      {{FaultKind::Late}, ETIMEDOUT},
      {{FaultKind::Exception, 2}, EMBXILADD},
      {{FaultKind::Exception, 4}, EMBXSFAIL},
      {{FaultKind::Address}, EMBBADSLAVE},
      {{FaultKind::Noise}, EMBBADSLAVE},  // the stray byte reads as the address
      // The master waits up to its byte time-out between two bytes: a split
      // reply reaches it whole.
      {{FaultKind::Split}, 0},
  };
  uint16_t registers[4];
  for (const Case& c : cases) {
    SCOPED_TRACE(FaultName(c.fault));
    Arm(c.fault);
    registers[0] = 0;
    const int got = modbus_read_registers(master_, 1, 2, registers);
    if (c.error) {
      EXPECT_EQ(got, -1);
      EXPECT_EQ(errno, c.error) << modbus_strerror(errno);
    } else {
      EXPECT_EQ(got, 2) << modbus_strerror(errno);
      EXPECT_EQ(registers[0], 101);
    }
    // Whatever came late or was left over is not the next reply.
    usleep(c.fault.kind == FaultKind::Late ? 500'000 : 50'000);
    modbus_flush(master_);
    // The fault was for one reply: the next one is sound.
    EXPECT_EQ(modbus_read_registers(master_, 1, 2, registers), 2) << modbus_strerror(errno);
    EXPECT_EQ(registers[1], 102);
  }
}

// Slow enough that the bus's scheduling cannot blur 1.5 and 3.5 characters.
class SlowSlavePeers : public SlavePeers {
 protected:
  SlowSlavePeers() { baud_ = 1200; }
};

TEST_F(SlowSlavePeers, AnAnalyzerOnAThirdNodePairsEveryReplyAndFlagsTheFaults) {
  RtuListener listener(bus_.Link(3), baud_);
  uint16_t registers[2];
  // A pause after each call keeps the next request a frame of its own.
  EXPECT_EQ(modbus_read_registers(master_, 1, 2, registers), 2) << modbus_strerror(errno);
  usleep(100'000);
  Arm({FaultKind::Crc});
  EXPECT_EQ(modbus_read_registers(master_, 1, 2, registers), -1);
  usleep(100'000);
  Arm({FaultKind::Split});
  EXPECT_EQ(modbus_read_registers(master_, 1, 2, registers), 2) << modbus_strerror(errno);
  usleep(100'000);
  listener.Stop();

  const RtuMonitor& monitor = listener.monitor();
  std::string seen;
  for (size_t i = 0; i < monitor.Frames(); ++i)
    seen += FrameStampText(listener.bytes().Frames().At(i)) +
            HexDump(listener.bytes().Copy(listener.bytes().Frames().At(i).offset,
                                          listener.bytes().Frames().At(i).size)) +
            RtuNoteText(monitor.NoteOf(i)) + "\n";
  SCOPED_TRACE(seen);
  ASSERT_EQ(monitor.Frames(), 6u);
  for (size_t i = 1; i < 6; i += 2) {
    EXPECT_EQ(monitor.NoteOf(i - 1).Role(), RtuRole::Request) << i;
    EXPECT_EQ(monitor.NoteOf(i).Role(), RtuRole::Reply) << i;
  }
  EXPECT_FALSE(monitor.NoteOf(1).flags & (kRtuCrcBad | kRtuGapInside));
  EXPECT_TRUE(monitor.NoteOf(3).flags & kRtuCrcBad);
  EXPECT_FALSE(monitor.NoteOf(5).flags & kRtuCrcBad);
  EXPECT_TRUE(monitor.NoteOf(5).flags & kRtuGapInside);
}

}  // namespace
