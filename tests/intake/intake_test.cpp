// One path for received bytes: each read goes to the store, the decoding,
// the device and the capture, and the capture's log lines are the store's
// frames ending with what the decoding says of them.
#include "intake/intake.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <iterator>
#include <tuple>

#include "hextext/hextext.h"
#include "modbus/crc.h"
#include "modbus/hexframes.h"
#include "received/framestamp.h"
#include "support/receivedreads.h"
#include "support/tshark.h"

namespace {

std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);)
    lines.push_back(line);
  return lines;
}

class IntakeTest : public ::testing::Test {
 protected:
  explicit IntakeTest(int baud = 9600) : baud_(baud) {
    intake_.OnRate = [this](int baud) {
      intake_.Bytes().SetFrameGap(FrameGapFor(baud, 0));
      intake_.Bytes().SetByteTime(ByteTimeFor(baud));
    };
    intake_.SetBaudRate(baud);
    intake_.OnWireBytes = [this](std::string_view bytes, auto) { wire_ += bytes; };
  }
  void StartCapture(bool withLog = true) {
    std::string error;
    ASSERT_TRUE(intake_.StartCapture(dir_.path().toStdString(), "port3", withLog, error)) << error;
  }
  std::vector<std::string> StopCapture() {
    intake_.StopCapture();
    EXPECT_EQ(intake_.Capture().Lost() + intake_.Capture().LostLines(), 0u);
    return FileLines(intake_.Capture().LogPath());
  }
  void Read(int64_t us, const std::string& bytes, ReadMark mark = ReadMark::Wire,
            bool continued = false) {
    intake_.Take({bytes, {At(us).monotonic, At(us).wall, continued}, baud_, mark});
    all_ += bytes;
  }
  // The store's frame as its log line has it, with `decoded` after " | ".
  std::string LineOf(size_t frame, std::string_view decoded = {}, EchoMark echo = EchoMark::None) {
    const ::Frame f = intake_.Bytes().Frames().At(frame);
    std::string line =
        CaptureLogLine(f, intake_.Bytes().Copy(f.offset, f.size), false, echo, decoded);
    line.pop_back();
    return line;
  }

  int baud_;
  QTemporaryDir dir_;
  Intake intake_;
  std::string wire_, all_;
};

TEST_F(IntakeTest, EachStoredFrameIsALogLineAsTheViewsStampItAndALongOneGoesOn) {
  StartCapture();
  // 9600 baud: gap 4010 us, a byte 1041 us on the wire; quiet times (from the
  // end of the bytes on the wire) just below and at the gap.
  Read(0, "ab");
  Read(3000, "c");
  Read(9091, "de");   // 4009 us quiet: the same frame
  Read(15183, "fg");  // 4010: a new one
  Read(19'000'000, std::string("\0\r\n~", 4));
  std::string stream;
  for (int i = 0; stream.size() < 10000; ++i)
    stream += char(i);
  for (size_t at = 0; at < stream.size(); at += 255)
    Read(30'000'000 + int64_t(at) * 1100, stream.substr(at, 255), ReadMark::Wire, at > 0);
  Read(60'000'000, "next");
  const std::vector<std::string> lines = StopCapture();

  std::ifstream bin(intake_.Capture().BinPath(), std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(bin), {}) == all_);
  ASSERT_EQ(intake_.Bytes().Frames().Count(), 5u);
  ASSERT_EQ(lines.size(), 7u);
  for (const size_t frame : {0, 1, 2})
    EXPECT_EQ(lines[frame], LineOf(frame)) << frame;
  EXPECT_EQ(lines[1].substr(12), " +    6.092 ms 66 67  fg");
  // 10000 bytes on lines of 4096, the later ones "continued" in place of the gap.
  const ::Frame long_ = intake_.Bytes().Frames().At(3);
  std::string logged;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[3 + i].substr(13, 13), i == 0 ? FrameGapText(long_) : "    continued") << i;
    logged += lines[3 + i].substr(27, 3 * std::min<size_t>(4096, 10000 - 4096 * i));
  }
  EXPECT_EQ(logged, HexDump(stream));
  EXPECT_EQ(lines[6], LineOf(4));
}

TEST_F(IntakeTest, TheEchoGoesToTheCaptureAloneAndBytesThatDifferFromTheSendAreWire) {
  StartCapture();
  Read(0, "Kissa", ReadMark::Echo);
  Read(20'000, "reply", ReadMark::EchoDiffers);  // the check took a reply for its echo
  Read(24'000, "!");                             // the rest of it
  Read(60'000, "link", ReadMark::Taken);
  Read(90'000, "more");
  const std::vector<std::string> lines = StopCapture();
  SCOPED_TRACE(::testing::PrintToString(lines));

  const ReceivedBytes& store = intake_.Bytes();
  EXPECT_EQ(store.Copy(0, store.Size()), "reply!more");
  EXPECT_FALSE(store.AnyOwnEcho(0, store.Size()));
  EXPECT_EQ(wire_, "reply!more");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(12), std::string(15, ' ') + "echo 4B 69 73 73 61  Kissa");
  EXPECT_EQ(lines[1], LineOf(0, {}, EchoMark::Differs));
  EXPECT_EQ(lines[2].substr(12), " +   36.000 ms 6C 69 6E 6B  link");
  EXPECT_EQ(lines[3], LineOf(1));

  // Show Own Echo: the echo is the store's, marked as the link's own.
  intake_.SetOwnEchoShown(true);
  Read(200'000, "Kissa", ReadMark::Echo);
  EXPECT_TRUE(store.OwnEcho(store.Size() - 1));
  EXPECT_EQ(wire_, "reply!more");
}

class IntakeDecoding : public IntakeTest {
 protected:
  IntakeDecoding() : IntakeTest(19200) {
    intake_.SetDecoding(true);
    intake_.SetReplyTimeout(std::chrono::milliseconds(500));
  }
};

TEST_F(IntakeDecoding, TheLogEndsEachFrameWithWhatTheDecodingSaysOnceItIsSettled) {
  StartCapture();
  const std::string request = CrcFrame("11 03 00 00 00 02");
  const std::string reply = CrcFrame("11 03 04 00 2A 01 F4");
  // An own request whose echo the check read, answered.
  intake_.TakeOwnSend(request, At(5'400).monotonic, At(10'000).monotonic);
  Read(10'200, request, ReadMark::Echo);
  Read(40'000, reply);
  // Another master's request, and no reply to it within the time-out: its
  // line waits until the decoding says so.
  const std::string other = CrcFrame("12 03 00 00 00 01");
  Read(100'000, other);
  Read(900'000, "\x01\x02");
  Read(950'000, "\x03");
  const std::vector<std::string> logged = StopCapture();

  ASSERT_EQ(intake_.Monitor().Frames(), 3u) << "the newest waits to end";
  EXPECT_NE(intake_.DecodedText(0, reply).find("reply in 25.320 ms"), std::string::npos)
      << intake_.DecodedText(0, reply);
  EXPECT_NE(intake_.DecodedText(1, other).find("no reply"), std::string::npos);
  ASSERT_EQ(logged.size(), 5u);
  EXPECT_EQ(logged[0].substr(27, 5 + 3 * request.size()), "echo " + HexDump(request));
  EXPECT_NE(logged[0].find(" | 17 Read Holding Registers 0 \u00D72 CRC ok"), std::string::npos)
      << logged[0];
  for (size_t frame = 0; frame < 4; ++frame) {
    const ::Frame f = intake_.Bytes().Frames().At(frame);
    const std::string bytes = intake_.Bytes().Copy(f.offset, f.size);
    EXPECT_EQ(logged[1 + frame], LineOf(frame, intake_.DecodedText(frame, bytes))) << frame;
  }
}

// Lines as a recorder without a window takes them: the pcapng packets it
// would write, and the log lines the same lines make.
struct RecorderLines : CaptureLineSink {
  void WriteLine(CaptureLine line) override {
    AppendPcapngPacketOfLine(packets, line);
    std::string text =
        CaptureLogLine(line.frame, line.bytes, line.continuation, line.echo, line.decoded);
    text.pop_back();
    log.push_back(std::move(text));
  }
  std::string packets;
  std::vector<std::string> log;
};

TEST_F(IntakeDecoding, ARecorderGetsTheLinesAndPacketsTheWindowsCaptureWrites) {
  intake_.Capture().SetPcapng(PcapngInterface{"port3", "/dev/ttyUSB0"});
  StartCapture();
  Intake recorder;
  recorder.OnRate = intake_.OnRate = [&recorder, this](int baud) {
    for (Intake* intake : {&recorder, &intake_}) {
      intake->Bytes().SetFrameGap(FrameGapFor(baud, 0));
      intake->Bytes().SetByteTime(ByteTimeFor(baud));
    }
  };
  recorder.SetBaudRate(baud_);
  recorder.SetDecoding(true);
  recorder.SetReplyTimeout(std::chrono::milliseconds(500));
  RecorderLines lines;
  recorder.SetLineSink(&lines);
  std::string badCrc = CrcFrame("11 03 00 00 00 01");
  badCrc.back() ^= 0x01;
  const std::vector<std::pair<int64_t, std::string>> reads = {
      {10'000, CrcFrame("11 03 00 00 00 02")},
      {40'000, CrcFrame("11 03 04 00 2A 01 F4")},
      {100'000, badCrc},
      {900'000, "\x01\x02"},
      {900'900, "\x03"},
  };
  for (const auto& [us, bytes] : reads) {
    Read(us, bytes);
    recorder.Take({bytes, {At(us).monotonic, At(us).wall, false}, baud_, ReadMark::Wire});
  }
  // The recorder's line has ended with its last read: its newest frame is
  // decoded at once; the window's once it has been quiet for the gap.
  recorder.EndLines();
  ASSERT_TRUE(QTest::qWaitFor([this] { return intake_.Monitor().Frames() == 4; }, 5000));
  const std::vector<std::string> log = StopCapture();

  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(lines.log, log);
  EXPECT_NE(log[1].find("reply in"), std::string::npos) << log[1];
  // Packet for packet the window's .pcapng, after its header and interface.
  std::ifstream file(intake_.Capture().PcapngPath(), std::ios::binary);
  const std::string pcapng(std::istreambuf_iterator<char>(file), {});
  ASSERT_GT(pcapng.size(), lines.packets.size());
  EXPECT_TRUE(pcapng.substr(pcapng.size() - lines.packets.size()) == lines.packets);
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

class IntakePcapng : public IntakeTest {
 protected:
  // 19200 baud: a byte 520 us on the wire; the window frames at 1 ms.
  IntakePcapng() : IntakeTest(19200) {
    intake_.OnRate = [this](int baud) {
      intake_.Bytes().SetFrameGap(std::chrono::milliseconds(1));
      intake_.Bytes().SetByteTime(ByteTimeFor(baud));
    };
    intake_.Capture().SetPcapng(PcapngInterface{"port3", "/dev/ttyUSB0"});
  }
};

TEST_F(IntakePcapng, ThePcapngHoldsAPacketPerLogLineWithItsStampDirectionErrorsAndDecodedLine) {
  StartCapture();
  EXPECT_EQ(intake_.Capture().PcapngPath(), dir_.path().toStdString() + "/port3.pcapng");
  const std::string request = WithModbusCrc(std::string("\x01\x03\x00\x0A\x00\x02", 6));
  std::string badReply = WithModbusCrc(std::string("\x01\x03\x04\x00\x07\x00\x08", 7));
  badReply.back() ^= 0x40;
  const std::string exception = WithModbusCrc(std::string("\x01\x83\x02", 3));
  // Before decoding is on: a plain line.
  Read(0, "hello");
  const std::vector<std::tuple<int64_t, std::string, ReadMark>> reads = {
      {100'000, request, ReadMark::Echo},
      {120'000, badReply, ReadMark::Wire},
      {300'000, request, ReadMark::EchoDiffers},
      // 1.6 ms after the request's last read: a frame for the window, too close for Modbus.
      {301'600, exception.substr(0, 1), ReadMark::Wire},
      {303'700, exception.substr(1), ReadMark::Wire},
  };
  for (const auto& [us, bytes, mark] : reads) {
    Read(us, bytes, mark);
    intake_.SetDecoding(true);
  }
  // The line goes quiet: the newest frame ends for the decoding too.
  ASSERT_TRUE(QTest::qWaitFor([this] { return intake_.Monitor().Frames() == 4; }, 5000));
  const std::vector<std::string> log = StopCapture();

  const TsharkRead read = TsharkFields(
      intake_.Capture().PcapngPath(),
      {"frame.time_epoch", "frame.packet_flags_direction", "frame.packet_flags_crc_error",
       "frame.packet_flags_wrong_inter_frame_gap_error", "frame.comment", "mbrtu.unit_id",
       "modbus.func_code", "modbus.exception_code", "data.data", "mbrtu.crc16.status"},
      {"-o", "mbrtu.crc_verification:TRUE"});
  ASSERT_TRUE(read.ok) << read.errors;
  ASSERT_EQ(read.rows.size(), log.size());
  ASSERT_EQ(read.rows.size(), 5u);
  const int64_t starts[] = {0, 100'000, 120'000, 300'000, 301'600};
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

TEST_F(IntakePcapng, WithoutTheLogThePcapngStillGetsAPacketPerLine) {
  StartCapture(false);
  Read(0, "ab");
  Read(50'000, "cd");
  Read(60'000, "e", ReadMark::Echo);
  EXPECT_TRUE(StopCapture().empty());
  EXPECT_EQ(intake_.Capture().LogPath(), "");
  const TsharkRead read =
      TsharkFields(intake_.Capture().PcapngPath(), {"data.data", "frame.packet_flags_direction"});
  ASSERT_TRUE(read.ok) << read.errors;
  const std::vector<std::vector<std::string>> rows = {
      {"6162", "0x00000001"}, {"6364", "0x00000001"}, {"65", "0x00000002"}};
  EXPECT_EQ(read.rows, rows);
}

}  // namespace
