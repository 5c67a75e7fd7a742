// Capture to file: names, log lines framed as the views frame, the writer on a real folder.
#include "capture/capturewriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>
#include <tuple>

#include "capture/capturecontrol.h"
#include "hextext/hextext.h"
#include "modbus/crc.h"
#include "received/framestamp.h"
#include "received/receivedbytes.h"
#include "support/tshark.h"

namespace {

using namespace std::chrono_literals;

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A read taken `monotonic` after 10:15:00.123 local time on 16 December 2026.
Arrival At(std::chrono::steady_clock::duration monotonic) {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 16;
  t.tm_hour = 10;
  t.tm_min = 15;
  t.tm_isdst = -1;
  const auto start = std::chrono::system_clock::from_time_t(mktime(&t)) + 123ms;
  return {std::chrono::steady_clock::time_point(monotonic),
          start + std::chrono::duration_cast<std::chrono::system_clock::duration>(monotonic)};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Runs a writer with a log over reads (microseconds after At(0s), bytes)
// with the frame gap and byte time given, and returns its .bin and .log.
struct Captured {
  std::string bin, log;
};
Captured Capture(std::chrono::microseconds gap, std::chrono::microseconds byteTime,
                 const std::vector<std::pair<int64_t, std::string>>& reads) {
  QTemporaryDir dir;
  CaptureWriter writer;
  std::string error;
  EXPECT_TRUE(writer.Start(dir.path().toStdString(), "port3-f", true, error)) << error;
  writer.SetFraming(gap, byteTime);
  for (const auto& [us, bytes] : reads)
    writer.Write(bytes, At(std::chrono::microseconds(us)));
  writer.Stop();
  EXPECT_EQ(writer.Lost(), 0u);
  return {FileText(writer.BinPath()), FileText(writer.LogPath())};
}

TEST(Capture, FileNamesAndLogLinesStampedAsTheViewsStampFrames) {
  EXPECT_EQ(CaptureBaseName(3, At(0s).wall), "port3-20261216-101500");
  Frame first;
  first.wall = At(0s).wall;
  EXPECT_EQ(CaptureLogLine(first, "Ki\r\n"),
            "10:15:00.123" + std::string(15, ' ') + "4B 69 0D 0A  Ki..\n");
  Frame later;
  later.wall = At(12ms).wall;
  later.gap = 12345us;
  EXPECT_EQ(CaptureLogLine(later, std::string_view("\0\xFF", 2)),
            FrameStampText(later) + "00 FF  ..\n");
  EXPECT_EQ(FrameStampText(later), "10:15:00.135 +   12.345 ms ");
  EXPECT_EQ(CaptureLogLine(later, "A", true), "10:15:00.135     continued 41  A\n");
}

TEST(CaptureWriter, LogsOneLinePerFrameSplitAtTheGapAsTheViewsSplitThem) {
  // 9600 baud: gap 4010 us, a byte 1041 us on the wire. Quiet times (from the
  // end of the bytes on the wire) just below and at the gap, then a frame
  // gap changed by the user between reads.
  const auto gap = FrameGapFor(9600, 0), byteTime = ByteTimeFor(9600);
  const std::vector<std::pair<int64_t, std::string>> reads = {
      {0, "ab"},         {3000, "c"},  // 1959 us quiet
      {9091, "de"},                    // 4009: the same frame
      {15183, "fg"},                   // 4010: a new frame
      {20000, "h"},      {19'000'000, std::string("\0\r\n~", 4)},
      {19'009'000, "i"},  // 7959
      {19'009'001, "j"}};
  const Captured c = Capture(gap, byteTime, reads);
  ReceivedBytes views;
  views.SetFrameGap(gap);
  views.SetByteTime(byteTime);
  std::string all;
  for (const auto& [us, bytes] : reads) {
    views.Append(bytes, At(std::chrono::microseconds(us)));
    all += bytes;
  }
  EXPECT_EQ(c.bin, all);
  const std::vector<std::string> lines = Lines(c.log);
  ASSERT_EQ(lines.size(), views.Frames().Count()) << c.log;
  ASSERT_EQ(lines.size(), 4u) << c.log;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Frame frame = views.Frames().At(i);
    EXPECT_EQ(lines[i] + "\n", CaptureLogLine(frame, views.Copy(frame.offset, frame.size)));
  }
  EXPECT_EQ(lines[1], "10:15:00.138 +    6.092 ms 66 67 68  fgh");
  EXPECT_EQ(lines[2], "10:15:19.123 +18980.000 ms 00 0D 0A 7E  ...~");
}

TEST(CaptureWriter, AChangedFrameGapCountsFromTheNextRead) {
  QTemporaryDir dir;
  CaptureWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Start(dir.path().toStdString(), "port3-g", true, error)) << error;
  writer.SetFraming(10ms, 0us);
  writer.Write("a", At(0ms));
  writer.Write("b", At(20ms));  // a new frame
  writer.SetFraming(50ms, 0us);
  writer.Write("c", At(40ms));  // now 20 ms are no gap
  writer.Write("d", At(100ms));
  writer.Stop();
  const std::vector<std::string> lines = Lines(FileText(writer.LogPath()));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].substr(27), "62 63  bc");
  EXPECT_EQ(lines[2].substr(13, 13), "+   60.000 ms");
}

TEST(CaptureWriter, WithModbusDecodingEachLineEndsWithTheFramesDecodedLine) {
  QTemporaryDir dir;
  CaptureWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Start(dir.path().toStdString(), "port3-m", true, error)) << error;
  writer.SetFraming(FrameGapFor(19200, 0), ByteTimeFor(19200));
  writer.Write("plain", At(0ms));
  writer.SetModbusDecoding(true, 19200);
  writer.Write(WithModbusCrc(std::string("\x01\x03\x00\x00\x00\x02", 6)), At(100ms));
  writer.Write(WithModbusCrc(std::string("\x01\x03\x04\x00\x2A\x01\xF4", 7)), At(120ms));
  writer.Write(std::string("\x01\x03", 2), At(200ms));
  writer.Stop();
  const std::vector<std::string> lines = Lines(FileText(writer.LogPath()));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].find(" | "), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].substr(lines[1].find(" | ")), " | 1 Read Holding Registers 0 \u00D72 CRC ok");
  EXPECT_NE(lines[2].find(
                " | 1 Read Holding Registers \u2192 2 registers: 42 500 CRC ok \u00B7 reply in"),
            std::string::npos)
      << lines[2];
  EXPECT_EQ(lines[3].substr(lines[3].find(" | ")), " | too short for Modbus RTU (2 bytes)");
}

// The wall clock of a stamp as tshark's frame.time_epoch shows it.
std::string EpochText(std::chrono::system_clock::time_point wall) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wall.time_since_epoch());
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%09lld",
                static_cast<long long>(ns.count() / 1'000'000'000),
                static_cast<long long>(ns.count() % 1'000'000'000));
  return text;
}

TEST(CaptureWriter, ThePcapngHoldsAPacketPerLogLineWithItsStampDirectionErrorsAndDecodedLine) {
  QTemporaryDir dir;
  CaptureWriter writer;
  writer.SetPcapng(PcapngInterface{"port3", "/dev/ttyUSB0"});
  std::string error;
  ASSERT_TRUE(writer.Start(dir.path().toStdString(), "port3-p", true, error)) << error;
  EXPECT_EQ(writer.PcapngPath(), dir.path().toStdString() + "/port3-p.pcapng");
  // 19200 baud: a byte 520 us on the wire, 2005 us between frames; the
  // window frames at 1 ms.
  writer.SetFraming(1ms, ByteTimeFor(19200));
  writer.Write("hello", At(0ms));
  writer.SetModbusDecoding(true, 19200);
  const std::string request = WithModbusCrc(std::string("\x01\x03\x00\x0A\x00\x02", 6));
  std::string badReply = WithModbusCrc(std::string("\x01\x03\x04\x00\x07\x00\x08", 7));
  badReply.back() ^= 0x40;
  const std::string exception = WithModbusCrc(std::string("\x01\x83\x02", 3));
  const std::vector<std::tuple<std::chrono::microseconds, std::string, EchoMark>> reads = {
      {100ms, request, EchoMark::Same},
      {120ms, badReply, EchoMark::None},
      {300ms, request, EchoMark::Differs},
      // 1.6 ms after the request's last read: a frame for the window, too close for Modbus.
      {301600us, exception.substr(0, 1), EchoMark::None},
      {303700us, exception.substr(1), EchoMark::None},
  };
  for (const auto& [at, bytes, echo] : reads)
    writer.Write(bytes, At(at), echo);
  writer.Stop();
  ASSERT_EQ(writer.Lost(), 0u);

  const std::vector<std::string> log = Lines(FileText(writer.LogPath()));
  const TsharkRead read = TsharkFields(
      writer.PcapngPath(),
      {"frame.time_epoch", "frame.packet_flags_direction", "frame.packet_flags_crc_error",
       "frame.packet_flags_wrong_inter_frame_gap_error", "frame.comment", "mbrtu.unit_id",
       "modbus.func_code", "modbus.exception_code", "data.data", "mbrtu.crc16.status"},
      {"-o", "mbrtu.crc_verification:TRUE"});
  ASSERT_TRUE(read.ok) << read.errors;
  ASSERT_EQ(read.rows.size(), log.size());
  ASSERT_EQ(read.rows.size(), 5u);
  const std::chrono::microseconds starts[] = {0ms, 100ms, 120ms, 300ms, 301600us};
  const char* const flags[] = {"0x00000001,0,0", "0x00000002,0,0", "0x00000001,1,0",
                               "0x00000002,0,0", "0x00000001,0,1"};
  // Wireshark's own CRC check: 1 good, 0 bad.
  const char* const crcStatus[] = {"", "1", "0", "1", "1"};
  for (size_t i = 0; i < read.rows.size(); ++i) {
    const std::vector<std::string>& row = read.rows[i];
    EXPECT_EQ(row[0], EpochText(At(starts[i]).wall)) << i;
    EXPECT_EQ(row[1] + "," + row[2] + "," + row[3], flags[i]) << i;
    EXPECT_EQ(row[9], crcStatus[i]) << i;
    // The comment holds what the log line says after the bytes.
    const size_t decoded = log[i].find(" | ");
    if (i == 0) {
      EXPECT_EQ(row[4], "");
      EXPECT_EQ(row[8], "68656c6c6f");
    } else {
      EXPECT_NE(decoded, std::string::npos) << log[i];
      EXPECT_EQ(row[4].substr(row[4].find("1 ")), log[i].substr(decoded + 3)) << i;
      EXPECT_EQ(row[5], "1") << i;
    }
  }
  EXPECT_EQ(read.rows[1][4].rfind("echo \u00B7 1 ", 0), 0u) << read.rows[1][4];
  EXPECT_EQ(read.rows[3][4].rfind("echo! \u00B7 1 ", 0), 0u) << read.rows[3][4];
  EXPECT_EQ(read.rows[4][7], "2");  // Illegal Data Address
}

TEST(CaptureWriter, AFrameLongerThanALineGoesOnContinuationLinesAndIsLoggedAtStop) {
  // 10000 bytes in reads of 255 as fast as the line goes: one frame.
  std::vector<std::pair<int64_t, std::string>> reads;
  std::string frame;
  for (int i = 0; frame.size() < 10000; ++i) {
    std::string piece(std::min<size_t>(255, 10000 - frame.size()), '\0');
    for (char& c : piece)
      c = char(frame.size() + (&c - piece.data()));
    reads.emplace_back(int64_t(frame.size() + piece.size()) * 87, piece);
    frame += piece;
  }
  reads.emplace_back(10'000'000, "next");
  const Captured c = Capture(1750us, 86us, reads);
  EXPECT_EQ(c.bin, frame + "next");
  const std::vector<std::string> lines = Lines(c.log);
  ASSERT_EQ(lines.size(), 4u) << c.log;
  const size_t sizes[] = {4096, 4096, 10000 - 2 * 4096};
  std::string logged;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i].substr(0, 26),
              "10:15:00.145" + (i == 0 ? std::string(14, ' ') : "     continued"))
        << i;
    const std::string hex = lines[i].substr(27, 3 * sizes[i]);
    EXPECT_EQ(lines[i].substr(27 + 3 * sizes[i], 1), " ") << i;
    logged += hex;
  }
  EXPECT_EQ(logged, HexDump(frame));
  EXPECT_EQ(lines[3].substr(13), "+ 9130.000 ms 6E 65 78 74  next");
}

TEST(CaptureWriter, WritesEveryByteNeverReplacingAFile) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  std::ofstream(folder + "/port4-x.bin") << "an earlier capture";
  std::ofstream(folder + "/port4-x-2.log") << "a log without its .bin";
  CaptureWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Start(folder, "port4-x", true, error)) << error;
  EXPECT_EQ(writer.BinPath(), folder + "/port4-x-3.bin");
  EXPECT_EQ(writer.LogPath(), folder + "/port4-x-3.log");
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder + "/port4-x-2.bin")));
  EXPECT_EQ(FileText(folder + "/port4-x-2.log"), "a log without its .bin");
  std::string all;
  for (int i = 0; i < 1000; ++i) {
    std::string piece(1 + i % 255, '\0');
    for (size_t j = 0; j < piece.size(); ++j)
      piece[j] = char(i * 31 + j);
    writer.Write(piece, At(std::chrono::milliseconds(i * 2)));
    all += piece;
  }
  writer.Stop();
  EXPECT_EQ(writer.Written(), all.size());
  EXPECT_EQ(writer.Lost(), 0u);
  EXPECT_EQ(FileText(writer.BinPath()), all);
  EXPECT_EQ(FileText(folder + "/port4-x.bin"), "an earlier capture");
  EXPECT_EQ(Lines(FileText(writer.LogPath())).size(), 1000u);
}

TEST(CaptureWriter, WhatTheQueueCannotHoldIsCountedAsLost) {
  QTemporaryDir dir;
  CaptureWriter writer(1000);
  std::string error;
  ASSERT_TRUE(writer.Start(dir.path().toStdString(), "port3-y", false, error)) << error;
  writer.Write(std::string(1001, 'x'), At(0s));
  writer.Write("kept", At(1s));
  writer.Stop();
  EXPECT_EQ(writer.Lost(), 1001u);
  EXPECT_EQ(FileText(writer.BinPath()), "kept");
  EXPECT_TRUE(writer.LogPath().empty());
}

TEST(CaptureWriter, AFolderItCannotWriteToIsAnErrorAtTheStart) {
  QTemporaryDir dir;
  CaptureWriter writer;
  std::string error;
  EXPECT_FALSE(writer.Start(dir.path().toStdString() + "/missing", "port3-z", false, error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_FALSE(writer.Running());
}

}  // namespace
