// pcapng blocks as Wireshark reads them: Debian's tshark opens what the writer wrote.
#include "capture/pcapng.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "modbus/crc.h"
#include "support/tshark.h"

namespace {

using namespace std::chrono_literals;

// 2026-12-16 10:15:00 UTC, plus `us` microseconds.
std::chrono::system_clock::time_point WallAt(int64_t us) {
  // The same base second as in every expected stamp below: WallAt(12'345) must come back as
  // 1797416100.012345000, which shows that microseconds survive the file.
  return std::chrono::system_clock::time_point(std::chrono::seconds(1797416100)) +
         std::chrono::microseconds(us);
}

// Each test gets its own fixture and so its own folder, which QTemporaryDir removes together with
// the file at the end.
class PcapngTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.path().toStdString() + "/frames.pcapng"; }
  QTemporaryDir dir_;
};

TEST_F(PcapngTest, TsharkReadsEachFrameWithItsDissectorFlagsStampAndComment) {
  // The length is given because the request holds zero bytes, at which a plain literal would end.
  const std::string request = WithModbusCrc(std::string_view("\x01\x03\x00\x0A\x00\x02", 6));
  std::string badReply = WithModbusCrc(std::string_view("\x01\x03\x04\x00\x07\x00\x08", 7));
  // Changes only the last CRC byte, so tshark still finds unit 1 and function 3 but reports a CRC
  // error.
  badReply.back() ^= 0x55;
  const std::string raw("Ki\0\xFF", 4);
  const std::string exception = WithModbusCrc(std::string_view("\x01\x83\x02", 3));
  struct Case {
    PcapngFrame frame;
    std::string flags;  // direction (1 in, 2 out), CRC error, wrong gap
  };
  // The frames differ in what they leave unset. The exception has no comment and must read back
  // with an empty one; the raw frame names no dissector and must come back as plain data. Frames
  // without outbound set must read as inbound, direction 1.
  const Case cases[] = {
      {{.bytes = request,
        .wall = WallAt(5),
        .interfaceId = 0,
        .outbound = true,
        .comment = "echo · 1 Read Holding Registers 10 ×2 CRC ok",
        .dissector = kDissectorModbusRtu},
       "0x00000002,0,0"},
      {{.bytes = badReply,
        .wall = WallAt(12'345),
        .interfaceId = 0,
        .crcBad = true,
        .timingFlag = true,
        .comment = "reply in 12.340 ms · too close",
        .dissector = kDissectorModbusRtu},
       "0x00000001,1,1"},
      {{.bytes = exception,
        .wall = WallAt(1'000'001),
        .interfaceId = 1,
        .dissector = kDissectorModbusRtu},
       "0x00000001,0,0"},
      {{.bytes = raw, .wall = WallAt(2'000'000), .interfaceId = 1, .comment = "raw"},
       "0x00000001,0,0"},
  };
  PcapngFile file;
  std::string error;
  // The order of this list gives the interface ids: a frame with interfaceId 0 belongs to port3,
  // one with 1 to port4.
  ASSERT_TRUE(file.Create(Path(), {{"port3", "/dev/ttyUSB0"}, {"port4", "bus node 4"}}, error))
      << error;
  // Packets are gathered in one buffer and written with a single call, so this also covers several
  // blocks in one write.
  std::string blocks;
  for (const Case& c : cases)
    AppendPcapngPacket(blocks, c.frame);
  ASSERT_TRUE(file.Write(blocks));
  // The file is closed before tshark, a separate process, opens it.
  file.Close();

  const TsharkRead read = TsharkFields(
      Path(), {"frame.interface_name", "frame.interface_description", "frame.time_epoch",
               "frame.packet_flags_direction", "frame.packet_flags_crc_error",
               "frame.packet_flags_wrong_inter_frame_gap_error", "frame.comment",
               "exported_pdu.prot_name", "mbrtu.unit_id", "modbus.func_code", "data.data"});
  ASSERT_TRUE(read.ok) << read.errors;
  // An assertion that stops the test, as the loop below indexes the rows by case number.
  ASSERT_EQ(read.rows.size(), std::size(cases));
  // Columns 3 to 6 are blank here because flags and comment are compared with the case itself. The
  // exception's function byte 0x83 is expected as 3: the top bit marks the exception, the low
  // seven bits are the function code.
  const std::vector<std::vector<std::string>> expected = {
      {"port3", "/dev/ttyUSB0", "1797416100.000005000", "", "", "", "", "mbrtu", "1", "3", ""},
      {"port3", "/dev/ttyUSB0", "1797416100.012345000", "", "", "", "", "mbrtu", "1", "3", ""},
      {"port4", "bus node 4", "1797416101.000001000", "", "", "", "", "mbrtu", "1", "3", ""},
      {"port4", "bus node 4", "1797416102.000000000", "", "", "", "", "data", "", "", "4b6900ff"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::vector<std::string> row = read.rows[i];
    // Direction, CRC error and wrong gap are joined in the order of Case::flags, so the bad reply
    // gives "0x00000001,1,1".
    const std::string flags = row[3] + "," + row[4] + "," + row[5];
    EXPECT_EQ(flags, cases[i].flags) << i;
    EXPECT_EQ(row[6], cases[i].frame.comment) << i;
    // Clears the four columns checked above, so that one comparison covers the rest of the row.
    row[3] = row[4] = row[5] = row[6] = "";
    EXPECT_EQ(row, expected[i]) << i;
  }
}

}  // namespace
