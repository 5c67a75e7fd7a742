/*
 * Turns a finished reply and a fault into the pieces to send, each with its own delay. An empty
 * plan means that nothing goes out. The helpers change a copy of the reply, and split and
 * exception fall back to the plain reply when there are too few bytes to work on.
 */
#include "device/replyplan.h"

#include "com485/shortstring.h"
#include "device/slaveanswer.h"
#include "modbus/crc.h"
#include "modbus/rtumonitor.h"

namespace {

std::string WithOtherAddress(std::string_view reply) {
  std::string changed(reply);
  const uint8_t address = uint8_t(reply[0]);
  // 17 becomes 18, while 247 and above wrap to 1, so the address differs from the original in each
  // case.
  changed[0] = char(address >= 247 ? 1 : address + 1);
  // A CRC that fitted is worked out anew, which leaves the address as the only thing wrong.
  if (reply.size() >= 3 && EndsWithModbusCrc(reply))
    changed = WithModbusCrc(std::string_view(changed).substr(0, changed.size() - 2));
  return changed;
}

std::string WithWrongCrc(std::string_view reply) {
  std::string changed(reply);
  // Inverting changes each byte for certain, 0x2A to 0xD5; a reply of one byte is inverted whole.
  for (size_t i = changed.size() >= 2 ? changed.size() - 2 : 0; i < changed.size(); ++i)
    changed[i] = char(~changed[i]);
  return changed;
}

}  // namespace

ReplyPlan PlanReply(std::string_view request, std::string_view reply, const Fault& fault,
                    const ReplyTiming& timing) {
  using std::chrono::microseconds;
  const microseconds delay = timing.delay;
  if (reply.empty()) return {};
  switch (fault.kind) {
    case FaultKind::None:
      return {{delay, std::string(reply)}};
    case FaultKind::Crc:
      return {{delay, WithWrongCrc(reply)}};
    case FaultKind::NoReply:
      return {};
    case FaultKind::Late:
      return {{timing.late, std::string(reply)}};
    case FaultKind::Split: {
      if (reply.size() < 2) return {{delay, std::string(reply)}};
      const RtuTiming line = RtuTimingFor(timing.baud);
      const microseconds silence = (line.insideFrame + line.betweenFrames) / 2;
      // An odd length makes the second piece longer: 5 bytes go as 2 and 3.
      const size_t half = reply.size() / 2;
      return {{delay, std::string(reply.substr(0, half))},
              {silence, std::string(reply.substr(half))}};
    }
    case FaultKind::Noise:
      // A reply as long as the link sends at once leaves no room for the
      // stray byte: it goes as a write of its own, just before.
      if (reply.size() >= kShortStringMax)
        return {{delay, std::string(1, kNoiseByte)}, {microseconds(0), std::string(reply)}};
      return {{delay, kNoiseByte + std::string(reply)}};
    case FaultKind::Exception:
      if (request.size() < 2) return {{delay, std::string(reply)}};
      return {{delay, ModbusExceptionReply(request, fault.exceptionCode)}};
    case FaultKind::Address:
      return {{delay, WithOtherAddress(reply)}};
  }
  return {};
}
