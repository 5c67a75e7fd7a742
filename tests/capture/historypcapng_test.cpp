// Saving what a window holds as pcapng, after the fact: tshark reads the
// frames the store framed, with the decoder's notes.
#include "capture/historypcapng.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "modbus/crc.h"
#include "modbus/rtufeed.h"
#include "support/tshark.h"

namespace {

using namespace std::chrono_literals;

// Puts the same offset on both clocks, so a read's gap timing and its wall stamp agree: 100ms
// becomes 100 ms on the steady clock and 1797416100.1 in wall time.
Arrival At(std::chrono::microseconds us) {
  return {std::chrono::steady_clock::time_point(us),
          std::chrono::system_clock::time_point(std::chrono::seconds(1797416100)) + us};
}

// A window's store and its decoder, fed as the window feeds them.
struct Window {
  ReceivedBytes bytes;
  RtuMonitor monitor;
  RtuFeed feed{monitor};

  Window() {
    bytes.SetFrameGap(FrameGapFor(19200, 0));
    bytes.SetByteTime(ByteTimeFor(19200));
    monitor.SetBaudRate(19200);
  }
  // The store must hold the bytes before the feed is told of them, because the feed gets only
  // their count and takes the bytes from the store.
  void Read(const std::string& read, std::chrono::microseconds at, bool echo = false) {
    bytes.Append(read, At(at), echo);
    feed.TakeRead(bytes, read.size(), At(at));
  }
};

TEST(HistoryPcapng, EveryFrameTheWindowHoldsWithItsDecodingInOrderAndLongOnesInPieces) {
  Window w;
  // The explicit length keeps the zero bytes: without it the string would end before the first
  // \x00, after two bytes.
  const std::string request = WithModbusCrc(std::string("\x01\x03\x00\x0A\x00\x02", 6));
  std::string badReply = WithModbusCrc(std::string("\x01\x03\x04\x00\x07\x00\x08", 7));
  // Flips one bit of the last CRC byte, so the check fails while address, function and data stay
  // as they were.
  badReply.back() ^= 0x40;
  w.Read(request, 100ms, true);
  w.Read(badReply, 120ms);
  w.Read(std::string(5000, 'x'), 10s);
  // Moves the decoder's clock to 90 s after the last read, far beyond a frame gap at 19200 baud.
  w.feed.Advance(w.bytes, RtuClock::time_point(100s));

  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/history.pcapng";
  // The path is already taken, so the test also shows that old content is replaced: text left at
  // the front would not read as pcapng.
  std::ofstream(path) << "an older file of that name";
  std::string error;
  const HistoryForPcapng history = TakeHistoryForPcapng(w.bytes, &w.monitor, {"port4", "node4"});
  // Three reads give four packets: the request, the bad reply, and the 5000 bytes split into 4096
  // and 904.
  EXPECT_EQ(WriteHistoryPcapng(history, path, error), 4) << error;

  const TsharkRead read = TsharkFields(
      path, {"frame.interface_name", "frame.time_epoch", "frame.packet_flags_direction",
             "frame.packet_flags_crc_error", "frame.comment", "frame.len", "mbrtu.unit_id"});
  ASSERT_TRUE(read.ok) << read.errors;
  ASSERT_EQ(read.rows.size(), 4u);
  EXPECT_EQ(read.rows[0][1], "1797416100.100000000");
  // Direction 2 is outbound: the request was read with the echo flag, so it counts as sent. The
  // reply below has direction 1, inbound.
  EXPECT_EQ(read.rows[0][2], "0x00000002");
  // rfind with position 0 is a test for a prefix, so the decoder may add more text after this.
  EXPECT_EQ(read.rows[0][4].rfind("echo \u00B7 1 Read Holding Registers 10 \u00D72 CRC ok", 0), 0u)
      << read.rows[0][4];
  EXPECT_EQ(read.rows[0][6], "1");
  EXPECT_EQ(read.rows[1][1], "1797416100.120000000");
  EXPECT_EQ(read.rows[1][2] + "," + read.rows[1][3], "0x00000001,1");
  EXPECT_NE(read.rows[1][4].find("CRC"), std::string::npos) << read.rows[1][4];
  // 5000 bytes: a packet of 4096 and one of the rest, both stamped with the frame's start.
  EXPECT_EQ(read.rows[2][1], read.rows[3][1]);
  EXPECT_EQ(read.rows[3][4], "continued");
  for (const auto& row : read.rows)
    EXPECT_EQ(row[0], "port4");
}

}  // namespace
