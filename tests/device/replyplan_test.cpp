/*
 * Checks how a sound reply turns into timed pieces under each fault, how fault names are parsed
 * and printed, and how an armed fault counts down. PlanReply takes the request, the reply, the
 * fault and the timing, and the tests compare its plan as text, so that delays and bytes are
 * checked together. ArmedFault keeps state between calls, so the steps of its test build on each
 * other.
 */
#include "device/replyplan.h"

#include <gtest/gtest.h>

#include "com485/shortstring.h"
#include "hexframes.h"
#include "hextext/hextext.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// The plan as text: "+5000us 11 03 ... | +1432us ...".
std::string PlanText(const ReplyPlan& plan) {
  // Delays are printed in microseconds whatever unit a case was written in: 5 ms reads as
  // "+5000us".
  std::string text;
  for (const ReplyPiece& piece : plan)
    text += (text.empty() ? "+" : "| +") + std::to_string(piece.delay.count()) + "us " +
            HexDump(piece.bytes);
  return text;
}

TEST(ReplyPlan, EachFaultChangesTheReplyAsNamed) {
  const std::string request = CrcFrame("11 03 00 00 00 01");
  const std::string reply = CrcFrame("11 03 02 00 2A");
  // The seven bytes are split into 3 and 4.
  const std::string half1 = reply.substr(0, 3), half2 = reply.substr(3);
  std::string wrongCrc = reply;
  // Inverting both CRC bytes guarantees a wrong CRC and leaves the data as it was.
  wrongCrc[5] = char(~wrongCrc[5]);
  wrongCrc[6] = char(~wrongCrc[6]);
  const ReplyTiming timing{milliseconds(5), milliseconds(1500), 19200};
  struct Case {
    Fault fault;
    ReplyPlan plan;
  };
  // The split silence is 27.5 bits / 19200 baud = 1432.3 us, rounded up to 1433. The exception
  // reply carries function 03 with its top bit set, 83, and then the code. The address fault turns
  // 11 into 12.
  const Case cases[] = {
      {{FaultKind::None}, {{milliseconds(5), reply}}},
      {{FaultKind::Crc}, {{milliseconds(5), wrongCrc}}},
      {{FaultKind::NoReply}, {}},
      {{FaultKind::Late}, {{milliseconds(1500), reply}}},
      // 2.5 characters of 11 bits at 19200 baud: more than 1.5, less than 3.5.
      {{FaultKind::Split}, {{milliseconds(5), half1}, {microseconds(1433), half2}}},
      {{FaultKind::Noise}, {{milliseconds(5), "\xFF" + reply}}},
      {{FaultKind::Exception, 4}, {{milliseconds(5), CrcFrame("11 83 04")}}},
      {{FaultKind::Address}, {{milliseconds(5), CrcFrame("12 03 02 00 2A")}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlanText(PlanReply(request, reply, c.fault, timing)), PlanText(c.plan))
        << FaultName(c.fault);
  // The CRC is worked out again for the changed address, so a master sees a wrong address and not
  // a damaged frame.
  EXPECT_TRUE(EndsWithModbusCrc(PlanReply(request, reply, {FaultKind::Address}, timing)[0].bytes));
}

// A reply of 125 registers fills what the link sends at once: no fault may
// make a piece longer, or the link would refuse it.
TEST(ReplyPlan, NoPieceOfALongestReplyIsLongerThanTheLinkSends) {
  const std::string request = CrcFrame("11 03 00 00 00 7D");
  // 125 registers are 250 data bytes, hence the byte count FA. With three bytes in front and two
  // of CRC the frame has 255.
  std::string registers = "11 03 FA";
  for (int i = 0; i < 250; ++i)
    registers += " 5A";
  const std::string longest = CrcFrame(registers);
  ASSERT_EQ(longest.size(), kShortStringMax);
  // NoReply is left out because its plan has no pieces to measure.
  for (const FaultKind kind : {FaultKind::None, FaultKind::Crc, FaultKind::Late, FaultKind::Split,
                               FaultKind::Noise, FaultKind::Exception, FaultKind::Address}) {
    const Fault fault{kind, 4};
    const ReplyPlan plan = PlanReply(request, longest, fault, {});
    std::string sent;
    for (const ReplyPiece& piece : plan) {
      EXPECT_LE(piece.bytes.size(), kShortStringMax) << FaultName(fault);
      sent += piece.bytes;
    }
    // The stray byte in front would make 256 bytes, so it becomes a piece of its own and the full
    // reply follows with no delay. A shorter reply carries it in the same piece.
    if (kind == FaultKind::Noise) {
      EXPECT_EQ(PlanText(plan), PlanText({{microseconds(0), "\xFF"}, {microseconds(0), longest}}));
      EXPECT_EQ(sent, "\xFF" + longest) << "every byte of the reply goes";
    }
  }
}

TEST(ReplyPlan, SplitSilenceFollowsTheBaudRateAndAddressWraps) {
  const std::string reply = CrcFrame("F7 06 00 01 00 02");
  // Picks the delay of the second piece, which is the silence between the two halves.
  const auto silence = [&](int baud) {
    return PlanReply("", reply, {FaultKind::Split}, {milliseconds(0), milliseconds(0), baud})[1]
        .delay;
  };
  // 27.5 bits / 9600 baud = 2864.6 us, rounded up.
  EXPECT_EQ(silence(9600), microseconds(2865));    // 27.5 bits
  EXPECT_EQ(silence(115200), microseconds(1250));  // between the fixed 750 and 1750 us
  // F7 is 247, the last address a Modbus slave can have, so the next one wraps to 1 and the CRC is
  // made anew.
  const ReplyPlan plan = PlanReply("", reply, {FaultKind::Address}, {});
  EXPECT_EQ(HexDump(plan[0].bytes), HexDump(CrcFrame("01 06 00 01 00 02")));
  // A reply without a CRC keeps its other bytes as they are.
  EXPECT_EQ(PlanReply("", "AB", {FaultKind::Address}, {})[0].bytes, "BB");
}

TEST(Fault, NamesParseBackAndBadOnesSayWhy) {
  for (const char* name : {"none", "crc", "noreply", "late", "split", "noise", "exception:4",
                           "exception:255", "address"}) {
    std::string why;
    const auto fault = ParseFault(name, why);
    ASSERT_TRUE(fault) << name;
    // Printing must give back exactly the text that was parsed, the exception code included.
    EXPECT_EQ(FaultName(*fault), name);
  }
  std::string why;
  // Outer spaces and upper case are accepted, and the code may be hex: 0x0B is 11.
  EXPECT_EQ(ParseFault(" Exception:0x0B ", why), (Fault{FaultKind::Exception, 11}));
  // Codes 0 and 256 lie just outside the range on either side; 255 is accepted above.
  const std::pair<const char*, const char*> bad[] = {
      {"crcs",
       "unknown fault \"crcs\" (none, crc, noreply, late, split, noise, exception:N, "
       "address)"},
      {"exception", "exception:N needs a code N from 1 to 255"},
      {"exception:0", "exception:N needs a code N from 1 to 255"},
      {"exception:256", "exception:N needs a code N from 1 to 255"},
      {"late:5", "\"late\" takes no \":\""},
  };
  for (const auto& [text, reason] : bad) {
    EXPECT_FALSE(ParseFault(text, why)) << text;
    EXPECT_EQ(why, reason);
  }
}

TEST(ArmedFault, CountsRepliesDownAndSaysSo) {
  ArmedFault armed;
  EXPECT_EQ(armed.StatusText(), "");
  armed.Arm({FaultKind::Crc}, 2);
  EXPECT_EQ(armed.StatusText(), "fault crc, 2 replies left");
  EXPECT_EQ(armed.TakeForReply().kind, FaultKind::Crc);
  EXPECT_EQ(armed.StatusText(), "fault crc, 1 reply left");
  EXPECT_EQ(armed.TakeForReply().kind, FaultKind::Crc);
  // The count is used up after two replies, so the third gets no fault.
  EXPECT_EQ(armed.TakeForReply().kind, FaultKind::None);
  EXPECT_FALSE(armed.IsArmed());
  EXPECT_EQ(armed.StatusText(), "fault crc done (2 replies)");

  // Count 0 means no limit: five replies in a row still carry the fault, and the status names no
  // number.
  armed.Arm({FaultKind::Exception, 6}, 0);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(armed.TakeForReply().exceptionCode, 6);
  EXPECT_EQ(armed.StatusText(), "fault exception:6 until turned off");
  armed.Disarm();
  EXPECT_EQ(armed.TakeForReply().kind, FaultKind::None);
  // Disarm clears the status, whereas a fault that ran out keeps reporting that it is done.
  EXPECT_EQ(armed.StatusText(), "");
}

}  // namespace
