// Capture to file: names, log lines, the writer on a real folder, the option.
#include "app/capturewriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "app/capturecontrol.h"

namespace {

using namespace std::chrono_literals;

// Reads in binary so that carriage returns and zero bytes come back unchanged. A file that can't
// be opened gives an empty string, just as an empty file does.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A local time of day, 10:15:00.123 on 16 December 2026.
Arrival At(std::chrono::steady_clock::duration monotonic, int extraMs = 0) {
  std::tm t{};
  t.tm_year = 126;
  // Months count from 0 and years from 1900, so 11 and 126 mean December 2026. The -1 for tm_isdst
  // leaves it to mktime whether summer time applies.
  t.tm_mon = 11;
  t.tm_mday = 16;
  t.tm_hour = 10;
  t.tm_min = 15;
  t.tm_isdst = -1;
  const auto wall =
      std::chrono::system_clock::from_time_t(mktime(&t)) + std::chrono::milliseconds(123 + extraMs);
  // The two clocks are set apart: `monotonic` does not move the wall time, only extraMs does.
  return {std::chrono::steady_clock::time_point(monotonic), wall};
}

TEST(Capture, FileNamesAndLogLines) {
  EXPECT_EQ(CaptureBaseName(3, At(0s).wall), "port3-20261216-101500");
  EXPECT_EQ(CaptureLogLine("Ki\r\n", At(1s), std::nullopt), "10:15:00.123 +- 4B 69 0D 0A  Ki..\n");
  // The stamp comes from the wall clock, 123 + 12 = 135 ms, and the gap from the monotonic one,
  // 12345 us. The explicit length keeps the leading zero byte in the view.
  EXPECT_EQ(CaptureLogLine(std::string_view("\0\xFF", 2), At(1s + 12345us, 12), At(1s)),
            "10:15:00.135 +12.345 ms 00 FF  ..\n");
}

TEST(CaptureWriter, WritesEveryByteAndOneLogLinePerPieceNeverReplacingAFile) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  // This file takes the plain name, so both new files get the suffix -2, though no .log stands in
  // the way.
  std::ofstream(folder + "/port4-x.bin") << "an earlier capture";
  CaptureWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Start(folder, "port4-x", true, error)) << error;
  EXPECT_EQ(writer.BinPath(), folder + "/port4-x-2.bin");
  EXPECT_EQ(writer.LogPath(), folder + "/port4-x-2.log");
  std::string all;
  for (int i = 0; i < 1000; ++i) {
    std::string piece(1 + i % 255, '\0');
    for (size_t j = 0; j < piece.size(); ++j)
      piece[j] = char(i * 31 + j);
    writer.Write(piece, At(std::chrono::milliseconds(i)));
    all += piece;
  }
  // The counts and the files are compared only after Stop, when the queued pieces have been dealt
  // with.
  writer.Stop();
  EXPECT_EQ(writer.Written(), all.size());
  EXPECT_EQ(writer.Lost(), 0u);
  EXPECT_EQ(FileText(writer.BinPath()), all);
  EXPECT_EQ(FileText(folder + "/port4-x.bin"), "an earlier capture");
  std::istringstream log(FileText(writer.LogPath()));
  std::string line;
  int lines = 0;
  while (std::getline(log, line)) {
    // The time fills characters 0 to 11, so the gap starts at 12. Pieces arrive 1 ms apart, hence
    // " +1" on each line but the first.
    EXPECT_EQ(line.substr(12, 3), lines == 0 ? " +-" : " +1") << line;
    ++lines;
  }
  EXPECT_EQ(lines, 1000);
}

TEST(CaptureWriter, WhatTheQueueCannotHoldIsCountedAsLost) {
  QTemporaryDir dir;
  CaptureWriter writer(1000);
  std::string error;
  ASSERT_TRUE(writer.Start(dir.path().toStdString(), "port3-y", false, error)) << error;
  // One byte over the queue's limit loses the whole piece, not just its last byte, and leaves room
  // for the next.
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
