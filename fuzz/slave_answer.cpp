// A simulated slave's answers and how they go onto the line: a reply is
// addressed and ends with its CRC, its byte counts fit what was asked (bits
// packed eight to a byte), a write lands in the table, a broadcast gets no
// reply; each planned piece fits one send of the link, and a fault spoils
// only what it names.
#include "device/replyplan.h"
#include "device/slaveanswer.h"
#include "fuzz/fuzzinput.h"
#include "modbus/crc.h"

namespace {

// The most bytes one send of a link puts on the line.
constexpr size_t kLinkSendMax = 255;

uint16_t Word(std::string_view bytes, size_t at) {
  return uint16_t(uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1]));
}

// Each kind gets a run of addresses, so that reads can be covered.
SlaveTable TableFrom(FuzzInput& in) {
  SlaveTable table;
  for (SlaveTableKind kind : kSlaveTableKinds) {
    const uint16_t first = uint16_t(in.Int(0, 65535));
    const int count = in.Int(0, 2100);
    const uint16_t value = uint16_t(in.Int(0, 65535));
    for (int i = 0; i < count && first + i <= 65535; ++i)
      table.Set(kind, uint16_t(first + i), uint16_t(value + i));
  }
  return table;
}

void CheckCounts(std::string_view request, std::string_view reply) {
  const uint8_t function = uint8_t(request[1]);
  const size_t count = request.size() >= 8 ? Word(request, 4) : 0;
  switch (function) {
    case 0x01:
    case 0x02:
      Require(uint8_t(reply[2]) == (count + 7) / 8, "bits not packed eight to a byte");
      break;
    case 0x03:
    case 0x04:
      Require(uint8_t(reply[2]) == 2 * count, "register byte count wrong");
      break;
    case 0x17:
      Require(uint8_t(reply[2]) == 2 * count, "read/write byte count wrong");
      break;
    case 0x05:
    case 0x06:
      Require(reply == request, "a single write's reply is not its request");
      return;
    default:
      return;
  }
  Require(reply.size() == 5 + size_t(uint8_t(reply[2])), "reply length and byte count differ");
}

void CheckReply(std::string_view request, std::string_view reply, const SlaveTable& table) {
  Require(reply.size() <= kLinkSendMax, "reply longer than one send");
  Require(EndsWithModbusCrc(reply), "reply without its CRC");
  Require(reply[0] == request[0] && request[0] != 0, "reply to another address or a broadcast");
  const uint8_t function = uint8_t(reply[1]);
  if (function & 0x80) {
    Require(reply.size() == 5 && function == (uint8_t(request[1]) | 0x80), "bad exception reply");
    return;
  }
  Require(function == uint8_t(request[1]), "reply to another function");
  CheckCounts(request, reply);
  if (function == 0x06)
    Require(table.Get(SlaveTableKind::Holding, Word(request, 2)) == Word(request, 4),
            "a written register does not hold its value");
}

std::string Joined(const ReplyPlan& plan) {
  std::string bytes;
  for (const ReplyPiece& piece : plan) {
    Require(piece.bytes.size() <= kLinkSendMax, "a piece longer than one send");
    bytes += piece.bytes;
  }
  return bytes;
}

void CheckPlan(std::string_view request, std::string_view reply, const Fault& fault,
               const ReplyTiming& timing) {
  const ReplyPlan plan = PlanReply(request, reply, fault, timing);
  const std::string sent = Joined(plan);
  switch (fault.kind) {
    case FaultKind::None:
    case FaultKind::Late:
    case FaultKind::Split:
      Require(sent == reply, "the plan changed the reply's bytes");
      break;
    case FaultKind::Noise:
      Require(sent == kNoiseByte + std::string(reply), "noise is not one byte ahead of the reply");
      break;
    case FaultKind::NoReply:
      Require(plan.empty(), "noreply planned bytes");
      break;
    case FaultKind::Crc:
      Require(sent.size() == reply.size() && !EndsWithModbusCrc(sent), "crc fault left the CRC");
      break;
    case FaultKind::Exception:
      Require(sent.size() == 5 && EndsWithModbusCrc(sent) && uint8_t(sent[1]) & 0x80,
              "exception fault sent no exception");
      break;
    case FaultKind::Address:
      Require(EndsWithModbusCrc(sent) && sent[0] != reply[0], "address fault kept the address");
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  SlaveTable table = TableFrom(in);
  std::vector<uint8_t> addresses;
  for (int n = in.Int(1, 3); n > 0; --n)
    addresses.push_back(uint8_t(in.Int(1, 247)));
  Fault fault{FaultKind(in.Int(0, 7)), uint8_t(in.Int(1, 255))};
  const ReplyTiming timing{std::chrono::milliseconds(in.Int(0, 5)),
                           std::chrono::milliseconds(in.Int(0, 2000)), in.Int(50, 12'000'000)};
  const int pick = in.Int(0, 3);  // 0: broadcast, 1 to 3: a slave of this table, or another
  const bool withCrc = in.Byte() != 0;
  std::string request = in.Rest();
  if (request.size() >= 2) {
    request[0] = char(pick == 0 ? 0 : pick <= 2 ? addresses[0] : uint8_t(request[0]));
    if (withCrc) request = WithModbusCrc(request);
  }
  const SlaveAnswer answer = AnswerAsSlave(request, addresses, table);
  if (!EndsWithModbusCrc(request) || request.size() < 4)
    Require(answer.kind == SlaveAnswer::Kind::Ignored, "answered a frame that is not one");
  if (answer.kind != SlaveAnswer::Kind::Reply) {
    Require(answer.reply.empty(), "bytes without a reply");
    return 0;
  }
  CheckReply(request, answer.reply, table);
  CheckPlan(request, answer.reply, fault, timing);
  return 0;
}
