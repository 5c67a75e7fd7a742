// One path for received bytes: each read goes to the store, the decoding,
// the device and the capture, and the capture's log lines are the store's
// frames ending with what the decoding says of them.
#include "intake/intake.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "hextext/hextext.h"
#include "modbus/hexframes.h"
#include "received/framestamp.h"
#include "support/receivedreads.h"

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
  void StartCapture() {
    std::string error;
    ASSERT_TRUE(intake_.StartCapture(dir_.path().toStdString(), "port3", true, error)) << error;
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

}  // namespace
