// Capture to file: names, the log's lines, the writer on a real folder.
#include "capture/capturewriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "hextext/hextext.h"
#include "modbus/crc.h"
#include "received/framestamp.h"
#include "received/receivedbytes.h"

namespace {

using namespace std::chrono_literals;

// Binary mode keeps the bytes as written, so captures can be compared whole. A file that can't be
// opened reads as empty.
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
  // mktime takes local time, so the stamps read 10:15:00 in whatever zone the test runs. The wall
  // time then moves on together with `monotonic`.
  const auto start = std::chrono::system_clock::from_time_t(mktime(&t)) + 123ms;
  return {std::chrono::steady_clock::time_point(monotonic),
          start + std::chrono::duration_cast<std::chrono::system_clock::duration>(monotonic)};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A line break at the end of the text adds no empty line, so the size of the result is the
  // number of log lines.
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

TEST(Capture, FileNamesAndLogLinesStampedAsTheViewsStampFrames) {
  EXPECT_EQ(CaptureBaseName(3, At(0s).wall), "port3-20261216-101500");
  Frame first;
  first.wall = At(0s).wall;
  // A frame without a gap gets 15 blanks, the width of the gap and the spaces around it, so the
  // hex column starts at the same place on each line.
  EXPECT_EQ(CaptureLogLine(first, "Ki\r\n"),
            "10:15:00.123" + std::string(15, ' ') + "4B 69 0D 0A  Ki..\n");
  Frame later;
  later.wall = At(12ms).wall;
  later.gap = 12345us;
  // The explicit length keeps the leading zero byte, which an ordinary C string would end at.
  // Neither byte is printable, so both show as dots.
  EXPECT_EQ(CaptureLogLine(later, std::string_view("\0\xFF", 2)),
            FrameStampText(later) + "00 FF  ..\n");
  EXPECT_EQ(FrameStampText(later), "10:15:00.135 +   12.345 ms ");
  // The last argument marks a further line of the same frame: "continued" stands in place of the
  // gap, in the same 15 characters.
  EXPECT_EQ(CaptureLogLine(later, "A", true), "10:15:00.135     continued 41  A\n");
}

TEST(CaptureWriter, WritesEveryByteNeverReplacingAFile) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  std::ofstream(folder + "/port4-x.bin") << "an earlier capture";
  // A name is free only if neither of its files exists. The plain name is taken by a .bin and -2
  // by a .log, so both new files become -3.
  std::ofstream(folder + "/port4-x-2.log") << "a log without its .bin";
  CaptureWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Start(folder, "port4-x", true, error)) << error;
  EXPECT_EQ(writer.BinPath(), folder + "/port4-x-3.bin");
  EXPECT_EQ(writer.LogPath(), folder + "/port4-x-3.log");
  // Passing over -2 must not leave an empty .bin behind from the attempt.
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder + "/port4-x-2.bin")));
  EXPECT_EQ(FileText(folder + "/port4-x-2.log"), "a log without its .bin");
  std::string all;
  for (int i = 0; i < 1000; ++i) {
    std::string piece(1 + i % 255, '\0');
    for (size_t j = 0; j < piece.size(); ++j)
      piece[j] = char(i * 31 + j);
    // Raw bytes and log lines are handed over separately: Write feeds the .bin file and WriteLine
    // the .log, so a piece has to go to both.
    writer.Write(piece);
    CaptureLine line;
    line.frame.wall = At(std::chrono::milliseconds(i * 2)).wall;
    line.bytes = piece;
    writer.WriteLine(line);
    all += piece;
  }
  // The files and counts are looked at only after Stop, once what was queued has been written.
  writer.Stop();
  EXPECT_EQ(writer.Written(), all.size());
  EXPECT_EQ(writer.Lost(), 0u);
  EXPECT_EQ(FileText(writer.BinPath()), all);
  EXPECT_EQ(FileText(folder + "/port4-x.bin"), "an earlier capture");
  // The pieces contain line feeds too, but the log shows them as hex and dots, so there is still
  // one line for each WriteLine.
  EXPECT_EQ(Lines(FileText(writer.LogPath())).size(), 1000u);
  EXPECT_EQ(writer.LostLines(), 0u);
}

TEST(CaptureWriter, WhatTheQueueCannotHoldIsCountedAsLost) {
  QTemporaryDir dir;
  CaptureWriter writer(1000);
  std::string error;
  ASSERT_TRUE(writer.Start(dir.path().toStdString(), "port3-y", false, error)) << error;
  // The piece is one byte over the limit of 1000 and is lost whole, not cut. It takes up no room,
  // so the next one is kept.
  writer.Write(std::string(1001, 'x'));
  writer.Write("kept");
  writer.Stop();
  EXPECT_EQ(writer.Lost(), 1001u);
  EXPECT_EQ(FileText(writer.BinPath()), "kept");
  EXPECT_TRUE(writer.LogPath().empty());
}

TEST(CaptureWriter, AFolderItCannotWriteToIsAnErrorAtTheStart) {
  QTemporaryDir dir;
  CaptureWriter writer;
  std::string error;
  // The writer does not create the missing folder. Start itself reports the system's reason, and
  // the writer is left not running.
  EXPECT_FALSE(writer.Start(dir.path().toStdString() + "/missing", "port3-z", false, error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_FALSE(writer.Running());
}

}  // namespace
