// pcapng blocks: what the writer writes reads back block by block. Every
// block's two lengths agree and cover it to a four-byte boundary; the
// packets hold the exported-PDU tags naming the dissector, then the frame's
// bytes; their options give back the comment, whole or cut only at a
// character's start, and the flags of the direction and error bits.
#include <optional>
#include <vector>

#include "capture/pcapng.h"
#include "fuzz/fuzzinput.h"

namespace {

// Copies the bytes, since a field in a view need not be aligned for its type, and reads them in
// the machine's own byte order. Nothing is bounds-checked here: callers first require that the
// view is long enough.
uint32_t Read32(std::string_view bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}
uint16_t Read16(std::string_view bytes, size_t at) {
  uint16_t value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}
// The tags inside the packet data are big-endian whatever the machine, unlike the block fields
// around them.
uint16_t ReadBig16(std::string_view bytes, size_t at) {
  return uint16_t(uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1]));
}

// What went into one packet, kept so that the block read back can be compared with it field by
// field.
struct Written {
  std::string bytes, comment, dissector;
  uint64_t ns;
  uint32_t interfaceId;
  uint32_t flags;
};

// Checks one enhanced packet block's body against what was written.
void CheckPacket(std::string_view body, const Written& w) {
  Require(body.size() >= 20, "a packet has its fixed fields");
  Require(Read32(body, 0) == w.interfaceId, "the interface");
  Require((uint64_t(Read32(body, 4)) << 32 | Read32(body, 8)) == w.ns, "the timestamp");
  const uint32_t captured = Read32(body, 12);
  Require(Read32(body, 16) == captured, "nothing is cut off");
  // Rounds up to a multiple of four: 5 bytes captured take 8 in the block, and the options start
  // after those 8.
  const size_t padded = (captured + 3) & ~size_t{3};
  Require(body.size() >= 20 + padded, "the data fit the block");
  const std::string_view data = body.substr(20, captured);
  Require(data.size() >= 8 && ReadBig16(data, 0) == 12, "the dissector tag comes first");
  const size_t nameSize = ReadBig16(data, 2);
  // With a name padded to 8 bytes, the tag's head takes bytes 0 to 3, the name 4 to 11, the end
  // tag 12 to 15, and the frame starts at 16.
  Require(nameSize % 4 == 0 && 4 + nameSize + 4 <= data.size(), "the tag is padded and fits");
  std::string_view name = data.substr(4, nameSize);
  while (!name.empty() && name.back() == '\0')
    name.remove_suffix(1);
  Require(name == w.dissector, "the dissector's name");
  Require(ReadBig16(data, 4 + nameSize) == 0 && ReadBig16(data, 6 + nameSize) == 0,
          "the end tag follows");
  Require(data.substr(8 + nameSize) == w.bytes, "the frame's bytes follow the tags");
  std::string_view options = body.substr(20 + padded);
  std::optional<std::string_view> comment;
  std::optional<uint32_t> flags;
  // Each turn takes at least the four bytes of an option's head, so the loop ends either at code 0
  // or at a failed check when the options run out.
  for (;;) {
    Require(options.size() >= 4, "the options end with opt_endofopt");
    const uint16_t code = Read16(options, 0), length = Read16(options, 2);
    if (code == 0) {
      Require(length == 0 && options.size() == 4, "opt_endofopt ends the block");
      break;
    }
    const size_t optionPadded = (size_t(length) + 3) & ~size_t{3};
    Require(options.size() >= 4 + optionPadded, "an option fits the block");
    if (code == 1) comment = options.substr(4, length);
    if (code == 2) {
      Require(length == 4, "the flags are four bytes");
      flags = Read32(options, 4);
    }
    options.remove_prefix(4 + optionPadded);
  }
  // An optional without a value equals no number, so a missing flags option fails here as well.
  Require(flags == w.flags, "the flags");
  if (w.comment.empty()) {
    Require(!comment, "no comment for none");
  } else {
    // rfind from position 0 can match only there, which makes it a test for a prefix. The byte
    // after the cut must then not be a UTF-8 continuation byte (10xxxxxx), or a character was
    // split.
    Require(comment && w.comment.rfind(*comment, 0) == 0, "the comment, or its start");
    Require(
        comment->size() == w.comment.size() || (uint8_t(w.comment[comment->size()]) & 0xC0) != 0x80,
        "a comment is cut only at a character's start");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  std::string file = PcapngSectionHeader(in.Text(20));
  const std::string name = in.Text(40), description = in.Text(40);
  file += PcapngInterfaceBlock({name, description});
  std::vector<Written> written;
  while (!in.Empty()) {
    Written w;
    w.bytes = in.Text(255);
    if (in.Flag()) w.bytes += std::string(size_t(in.Int(0, 70000)), char(in.Byte()));
    w.comment = in.Text(255);
    // An option's length has 16 bits, so a comment past 65535 bytes cannot be whole; this run of
    // lead bytes gets there, which the 255 bytes above never do.
    if (in.Flag()) w.comment = std::string(size_t(in.Int(65000, 70000)), '\xC3') + w.comment;
    w.dissector = in.Flag() ? std::string(kDissectorModbusRtu) : in.Text(12);
    // CheckPacket strips the zero padding from the name it reads, so a name that itself ended in
    // zero bytes could not be told from its padding.
    while (!w.dissector.empty() && w.dissector.back() == '\0')
      w.dissector.pop_back();
    // The shift keeps the count within a signed 64-bit number of nanoseconds, as the time point
    // needs.
    w.ns = in.U64() >> 1;
    w.interfaceId = in.U32() % 4;
    const bool outbound = in.Flag(), crcBad = in.Flag(), timing = in.Flag();
    w.flags = (outbound ? kPcapngOutbound : kPcapngInbound) | (crcBad ? kPcapngCrcError : 0) |
              (timing ? kPcapngWrongGap : 0);
    // Must come before the move into written, which may leave w's strings empty.
    AppendPcapngPacket(
        file, {.bytes = w.bytes,
               .wall = std::chrono::system_clock::time_point(std::chrono::nanoseconds(w.ns)),
               .interfaceId = w.interfaceId,
               .outbound = outbound,
               .crcBad = crcBad,
               .timingFlag = timing,
               .comment = w.comment,
               .dissector = w.dissector});
    written.push_back(std::move(w));
  }

  std::string_view rest = file;
  size_t packets = 0;
  for (int block = 0; !rest.empty(); ++block) {
    // Four bytes each for the type, the leading length and the trailing length; the smallest block
    // is just these.
    Require(rest.size() >= 12, "a block has its type and both lengths");
    const uint32_t type = Read32(rest, 0), length = Read32(rest, 4);
    Require(length % 4 == 0 && length >= 12 && length <= rest.size(), "a block's length");
    Require(Read32(rest, length - 4) == length, "the trailing length repeats it");
    // Drops 8 bytes in front and 4 behind: a block of length 32 has a body of 20. The check that
    // length is at least 12 keeps the subtraction from wrapping.
    const std::string_view body = rest.substr(8, length - 12);
    if (block == 0) {
      Require(type == 0x0A0D0D0A && Read32(body, 0) == 0x1A2B3C4D, "the section header first");
    } else if (block == 1) {
      Require(type == 1 && Read16(body, 0) == kLinkTypeUpperPdu, "the interface, link type 252");
    } else {
      // The count is tested before it indexes written, so a surplus packet fails here, and one too
      // few fails after the loop.
      Require(type == 6 && packets < written.size(), "then a packet a frame");
      CheckPacket(body, written[packets++]);
    }
    rest.remove_prefix(length);
  }
  Require(packets == written.size(), "every frame's packet");
  return 0;
}
