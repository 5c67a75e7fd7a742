// Modbus RTU frames as lines of text, from a table of frames.
#include "modbus/rtudecode.h"

#include <gtest/gtest.h>

#include "modbus/hexframes.h"

namespace {

// The CRC of 02 07 is 0x1241, sent as 41 12.
TEST(ModbusCrc, MatchesTheWellKnownFramesLowByteFirst) {
  const std::pair<const char*, const char*> cases[] = {
      {"02 07", "02 07 41 12"},
      {"01 03 00 00 00 0A", "01 03 00 00 00 0A C5 CD"},
      {"11 03 00 6B 00 03", "11 03 00 6B 00 03 76 87"},
  };
  for (const auto& [body, frame] : cases) {
    EXPECT_EQ(WithModbusCrc(Bytes(body)), Bytes(frame)) << body;
    EXPECT_TRUE(EndsWithModbusCrc(Bytes(frame))) << frame;
  }
  // One wrong bit in the last byte is enough to fail.
  EXPECT_FALSE(EndsWithModbusCrc(Bytes("02 07 41 13")));
  // A CRC with no body before it is refused, even though these two bytes are right for 02 07.
  EXPECT_FALSE(EndsWithModbusCrc(Bytes("41 12")));
}

struct DecodeCase {
  const char* body;  // address, function, data; the CRC is appended
  // Needed because a request and a reply with the same function lay out their data differently.
  RtuRole role;
  const char* text;
};

TEST(DecodeRtuFrame, EveryFunctionAsRequestAndReply) {
  // Addresses, counts and registers are sent high byte first: 00 13 is 19 and 02 2B is 555. Coils
  // are packed from the lowest bit up, so CD, 11001101 in binary, prints as 10110011. Coil bytes
  // are printed whole: the write of 10 coils shows 16 digits, the last six being padding. With an
  // unknown role, 00 6B 00 03 fits a request and is read as one, while seven data bytes starting
  // with the count 06 fit only a reply.
  const DecodeCase cases[] = {
      {"11 01 00 13 00 13", RtuRole::Request, "17 Read Coils 19 \u00D719 CRC ok"},
      {"11 01 03 CD 6B 05", RtuRole::Reply,
       "17 Read Coils \u2192 3 bytes: 10110011 11010110 10100000 CRC ok"},
      {"11 02 00 C4 00 16", RtuRole::Request, "17 Read Discrete Inputs 196 \u00D722 CRC ok"},
      {"11 03 00 6B 00 03", RtuRole::Request, "17 Read Holding Registers 107 \u00D73 CRC ok"},
      {"11 03 06 02 2B 00 00 00 64", RtuRole::Reply,
       "17 Read Holding Registers \u2192 3 registers: 555 0 100 CRC ok"},
      {"11 04 00 08 00 01", RtuRole::Request, "17 Read Input Registers 8 \u00D71 CRC ok"},
      {"11 04 02 00 0A", RtuRole::Reply, "17 Read Input Registers \u2192 1 registers: 10 CRC ok"},
      {"11 05 00 AC FF 00", RtuRole::Request, "17 Write Single Coil 172 = ON CRC ok"},
      {"11 05 00 AC 00 00", RtuRole::Reply, "17 Write Single Coil 172 = OFF CRC ok"},
      {"11 05 00 AC 12 34", RtuRole::Request,
       "17 Write Single Coil 172 = 0x1234 (not ON or OFF) CRC ok"},
      {"11 06 00 01 00 03", RtuRole::Request, "17 Write Single Register 1 = 3 CRC ok"},
      {"11 07", RtuRole::Request, "17 Read Exception Status CRC ok"},
      {"11 07 6D", RtuRole::Reply, "17 Read Exception Status \u2192 status 0x6D CRC ok"},
      {"11 08 00 00 A5 37", RtuRole::Request,
       "17 Diagnostics sub 0x0000 Return Query Data data A5 37 CRC ok"},
      {"11 0F 00 13 00 0A 02 CD 01", RtuRole::Request,
       "17 Write Multiple Coils 19 \u00D710: 10110011 10000000 CRC ok"},
      {"11 0F 00 13 00 0A", RtuRole::Reply, "17 Write Multiple Coils 19 \u00D710 CRC ok"},
      {"11 10 00 01 00 02 04 00 0A 01 02", RtuRole::Request,
       "17 Write Multiple Registers 1 \u00D72: 10 258 CRC ok"},
      {"11 10 00 01 00 02", RtuRole::Reply, "17 Write Multiple Registers 1 \u00D72 CRC ok"},
      {"11 11", RtuRole::Request, "17 Report Server ID CRC ok"},
      {"11 11 03 2A FF 01", RtuRole::Reply, "17 Report Server ID \u2192 3 bytes: 2A FF 01 CRC ok"},
      {"11 16 00 04 00 F2 00 25", RtuRole::Request,
       "17 Mask Write Register 4 AND 0x00F2 OR 0x0025 CRC ok"},
      {"11 17 00 03 00 06 00 0E 00 03 06 00 FF 00 FF 00 FF", RtuRole::Request,
       "17 Read/Write Multiple Registers read 3 \u00D76 write 14 \u00D73: 255 255 255 CRC ok"},
      {"11 17 0C 00 FE 0A CD 00 01 00 03 00 0D 00 FF", RtuRole::Reply,
       "17 Read/Write Multiple Registers \u2192 6 registers: 254 2765 1 3 13 255 CRC ok"},
      {"11 2B 0E 01 00", RtuRole::Request,
       "17 Read Device Identification code 1 object 0x00 CRC ok"},
      {"11 2B 0E 01 01 00 00 02 00 03 41 42 43 01 02 00 FF", RtuRole::Reply,
       "17 Read Device Identification code 1 conformity 0x01 \u2192 0x00=\"ABC\" 0x01=00 FF CRC "
       "ok"},
      {"11 2B 0D 01 02", RtuRole::Request, "17 Encapsulated Interface Transport 0D 01 02 CRC ok"},
      // The role decides what the same bytes mean; unknown takes the request first.
      {"11 03 02 00 07", RtuRole::Reply, "17 Read Holding Registers \u2192 1 registers: 7 CRC ok"},
      {"11 03 00 6B 00 03", RtuRole::Unknown, "17 Read Holding Registers 107 \u00D73 CRC ok"},
      {"11 03 06 02 2B 00 00 00 64", RtuRole::Unknown,
       "17 Read Holding Registers \u2192 3 registers: 555 0 100 CRC ok"},
      {"11 03 00 6B", RtuRole::Request,
       "17 Read Holding Registers (data do not fit): 00 6B CRC ok"},
      // Broadcast, unknown function.
      {"00 06 00 01 00 03", RtuRole::Request, "0 (broadcast) Write Single Register 1 = 3 CRC ok"},
      {"11 41 01 02", RtuRole::Unknown, "17 function 0x41 01 02 CRC ok"},
      {"11 64", RtuRole::Unknown, "17 function 0x64 CRC ok"},
  };
  for (const auto& c : cases) {
    // The CRC is computed for each row, so it must be reported good even where the data don't fit
    // or the function is unknown: the two verdicts are independent.
    const RtuDecoded decoded = DecodeRtuFrame(CrcFrame(c.body), c.role);
    EXPECT_EQ(decoded.text, c.text) << c.body;
    EXPECT_TRUE(decoded.crcOk) << c.body;
    EXPECT_FALSE(decoded.exception) << c.body;
  }
}

// An exception reply carries the function with its top bit set, so 83 stands for function 03, and
// the decoded function has that bit cleared again.
TEST(DecodeRtuFrame, EveryExceptionCodeByName) {
  const std::pair<const char*, const char*> cases[] = {
      {"01", "Illegal Function"},
      {"02", "Illegal Data Address"},
      {"03", "Illegal Data Value"},
      {"04", "Server Device Failure"},
      {"05", "Acknowledge"},
      {"06", "Server Device Busy"},
      {"08", "Memory Parity Error"},
      {"0A", "Gateway Path Unavailable"},
      {"0B", "Gateway Target Device Failed to Respond"},
  };
  // Each code serves twice, as a byte of the frame and as text after 0x, so the expected text
  // needs two uppercase hex digits.
  for (const auto& [code, name] : cases) {
    const RtuDecoded decoded =
        DecodeRtuFrame(CrcFrame(std::string("0A 83 ") + code), RtuRole::Reply);
    EXPECT_TRUE(decoded.exception);
    EXPECT_EQ(decoded.function, 0x03);
    EXPECT_EQ(decoded.text, std::string("10 Read Holding Registers exception 0x") + code + " " +
                                name + " CRC ok");
  }
  // Code 07 has no name in the decoder; the text then gives the number alone.
  EXPECT_EQ(DecodeRtuFrame(CrcFrame("0A 90 07"), RtuRole::Reply).text,
            "10 Write Multiple Registers exception 0x07 CRC ok");
}

TEST(DecodeRtuFrame, ABadCrcRuntsAndOverlongFramesSaySo) {
  // Byte 3 is the low half of the start address: 6B becomes 6A, so 107 turns into 106. The CRC at
  // the end stays that of the original body.
  std::string flipped = CrcFrame("11 03 00 6B 00 03");
  flipped[3] ^= 0x01;  // one bit of the data
  const RtuDecoded bad = DecodeRtuFrame(flipped, RtuRole::Request);
  EXPECT_FALSE(bad.crcOk);
  // A bad CRC doesn't stop the decoding. The text shows the CRC received first, then the one that
  // fits the bytes as they are.
  EXPECT_EQ(bad.text, "17 Read Holding Registers 106 \u00D73 CRC bad (76 87, expected 27 47)");

  // The shortest frame has four bytes: address, function and two of CRC, as in the request 11 07
  // above. Shorter input gets a text about its size instead of a decoding, with "byte" in the
  // singular for one.
  const RtuDecoded runt = DecodeRtuFrame(Bytes("11 03 00"), RtuRole::Unknown);
  EXPECT_TRUE(runt.badSize);
  EXPECT_EQ(runt.text, "too short for Modbus RTU (3 bytes)");
  EXPECT_EQ(DecodeRtuFrame(Bytes("11"), RtuRole::Unknown).text,
            "too short for Modbus RTU (1 byte)");
  EXPECT_TRUE(DecodeRtuFrame(std::string(257, '\x11'), RtuRole::Unknown).badSize);
  // Address and function, 252 data bytes and the CRC make 256, the largest size accepted; the 257
  // bytes above are one too many.
  const std::string largest = WithModbusCrc(Bytes("11 41") + std::string(252, '\0'));
  EXPECT_FALSE(DecodeRtuFrame(largest, RtuRole::Unknown).badSize);
}

}  // namespace
