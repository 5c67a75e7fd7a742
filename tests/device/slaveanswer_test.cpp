/*
 * Sends request frames to AnswerAsSlave with a small known table and checks the kind of outcome,
 * the reply bytes and what the table holds afterwards. A served address gets Reply, for refusals
 * too, since these go back as exception replies. A broadcast to address 0 gets Done with no reply,
 * and a frame for another address or with a broken CRC gets Ignored. AnswerAsSlave writes into the
 * table it is given, so each test starts from its own Table().
 */
#include "device/slaveanswer.h"

#include <gtest/gtest.h>

#include "hexframes.h"
#include "hextext/hextext.h"

namespace {

using Kind = SlaveAnswer::Kind;

// Coils 0-15, discrete inputs 0-3, input registers 0-1, holding registers
// 0-9, 20 and 65535.
SlaveTable Table() {
  SlaveTable table;
  // Only eight values are given, so coils 8-15 start at 0. Packed with the lowest address in the
  // lowest bit, coils 0, 2, 3 and 6 make 1 + 4 + 8 + 64 = 0x4D, the data byte the coil reads
  // expect.
  const int coils[16] = {1, 0, 1, 1, 0, 0, 1, 0};
  for (uint16_t i = 0; i < 16; ++i)
    table.Set(SlaveTableKind::Coil, i, coils[i]);
  // Inputs 0 and 3 are on, which packs to 1 + 8 = 0x09.
  for (uint16_t i = 0; i < 4; ++i)
    table.Set(SlaveTableKind::Discrete, i, i % 3 == 0);
  table.Set(SlaveTableKind::Input, 0, 0x1234);
  table.Set(SlaveTableKind::Input, 1, 0x5678);
  for (uint16_t i = 0; i < 10; ++i)
    table.Set(SlaveTableKind::Holding, i, 100 + i);
  // Addresses 10-19 stay absent, so a read or write that runs past 9 meets a gap and not a zero.
  table.Set(SlaveTableKind::Holding, 20, 7);
  table.Set(SlaveTableKind::Holding, 65535, 9);
  return table;
}

// In the hex requests these are the leading bytes 11 and 12.
const std::vector<uint8_t> kServed = {17, 18};

struct Case {
  const char* what;
  const char* request;  // hex, without the CRC
  const char* reply;    // hex, without the CRC
};

TEST(SlaveAnswer, EachFunctionAnswersFromTheTable) {
  // An exception reply repeats the function with its top bit set, so 03 becomes 83, then gives a
  // code: 01 for an unknown function, 02 for an address not in the table, 03 for a bad count,
  // value or length. Reading 126 registers also runs outside the table yet expects 03, so the
  // count is judged before the addresses.
  const Case cases[] = {
      {"read coils", "11 01 00 00 00 08", "11 01 01 4D"},
      {"read coils over a byte", "11 01 00 00 00 0A", "11 01 02 4D 00"},
      {"read discrete inputs", "11 02 00 00 00 04", "11 02 01 09"},
      {"read holding registers", "11 03 00 02 00 03", "11 03 06 00 66 00 67 00 68"},
      {"read input registers", "11 04 00 00 00 02", "11 04 04 12 34 56 78"},
      {"read the last address", "11 03 FF FF 00 01", "11 03 02 00 09"},
      {"second address served", "12 04 00 01 00 01", "12 04 02 56 78"},
      {"write coil", "11 05 00 05 FF 00", "11 05 00 05 FF 00"},
      {"write register", "11 06 00 04 04 D2", "11 06 00 04 04 D2"},
      {"write coils", "11 0F 00 08 00 03 01 05", "11 0F 00 08 00 03"},
      {"write registers", "11 10 00 00 00 02 04 00 07 00 08", "11 10 00 00 00 02"},
      {"read/write registers: writes first", "11 17 00 00 00 02 00 01 00 01 02 00 2A",
       "11 17 04 00 64 00 2A"},
      {"unknown function", "11 07", "11 87 01"},
      {"read past the table's end", "11 03 00 09 00 02", "11 83 02"},
      {"read where nothing is", "11 03 00 64 00 01", "11 83 02"},
      {"read beyond address 65535", "11 04 FF FF 00 02", "11 84 02"},
      {"read no registers", "11 03 00 00 00 00", "11 83 03"},
      {"read 126 registers", "11 03 00 00 00 7E", "11 83 03"},
      {"read 2001 coils", "11 01 00 00 07 D1", "11 81 03"},
      {"read request too short", "11 03 00 00 00", "11 83 03"},
      {"write coil with a value not ON or OFF", "11 05 00 01 12 34", "11 85 03"},
      {"write coil outside", "11 05 00 64 FF 00", "11 85 02"},
      {"write register outside", "11 06 00 32 00 01", "11 86 02"},
      {"write coils with a wrong byte count", "11 0F 00 00 00 09 01 FF", "11 8F 03"},
      {"write registers with a wrong byte count", "11 10 00 00 00 02 02 00 07", "11 90 03"},
      {"write registers partly outside", "11 10 00 09 00 02 04 00 01 00 02", "11 90 02"},
      {"read/write with its write outside", "11 17 00 00 00 01 00 0A 00 01 02 00 01", "11 97 02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new table for each case keeps writes from leaking: after "write registers" puts 7 in
    // register 0, the read/write case would no longer read 0x0064 there.
    SlaveTable table = Table();
    const SlaveAnswer answer = AnswerAsSlave(CrcFrame(c.request), kServed, table);
    EXPECT_EQ(answer.kind, Kind::Reply);
    EXPECT_EQ(HexDump(answer.reply), HexDump(CrcFrame(c.reply)));
  }
}

TEST(SlaveAnswer, WritesLandInTheTableAndRefusedOnesChangeNothing) {
  SlaveTable table = Table();
  // The writes pile up in one table. The coil data byte 05 is binary 101, so coils 8, 9 and 10
  // become 1, 0 and 1; 04 D2 is 1234.
  for (const char* request : {"11 05 00 01 FF 00", "11 06 00 04 04 D2", "11 0F 00 08 00 03 01 05",
                              "11 10 00 00 00 02 04 00 07 00 08"})
    ASSERT_EQ(AnswerAsSlave(CrcFrame(request), kServed, table).kind, Kind::Reply);
  EXPECT_EQ(table.Get(SlaveTableKind::Coil, 1), 1);
  EXPECT_EQ(table.Get(SlaveTableKind::Holding, 4), 1234);
  EXPECT_EQ(table.Get(SlaveTableKind::Coil, 8), 1);
  EXPECT_EQ(table.Get(SlaveTableKind::Coil, 9), 0);
  EXPECT_EQ(table.Get(SlaveTableKind::Coil, 10), 1);
  EXPECT_EQ(table.Get(SlaveTableKind::Holding, 0), 7);
  EXPECT_EQ(table.Get(SlaveTableKind::Holding, 1), 8);

  // Address 0x14 is 20. The same request is sent before and after the removal, to show that a
  // removed entry is refused and not read as 0.
  EXPECT_EQ(AnswerAsSlave(CrcFrame("11 03 00 14 00 01"), kServed, table).reply,
            CrcFrame("11 03 02 00 07"));
  table.Remove(SlaveTableKind::Holding, 20);
  EXPECT_EQ(AnswerAsSlave(CrcFrame("11 03 00 14 00 01"), kServed, table).reply,
            CrcFrame("11 83 02"));

  const SlaveTable before = table;
  // Two of these are partly inside the table: registers 9-10, where 10 is absent, and coils 14-16,
  // where 16 is absent. The part that exists must stay unwritten as well.
  for (const char* refused :
       {"11 10 00 09 00 02 04 00 01 00 02", "11 05 00 01 12 34", "11 0F 00 0E 00 03 01 07"})
    EXPECT_EQ(AnswerAsSlave(CrcFrame(refused), kServed, table).kind, Kind::Reply);
  EXPECT_EQ(table, before);
}

TEST(SlaveAnswer, BroadcastWritesAreDoneAndNotAnswered) {
  SlaveTable table = Table();
  // Address 0 is not in kServed; it is the Modbus broadcast address, which every slave obeys and
  // none answers.
  SlaveAnswer answer = AnswerAsSlave(CrcFrame("00 06 00 03 00 2A"), kServed, table);
  EXPECT_EQ(answer.kind, Kind::Done);
  EXPECT_TRUE(answer.reply.empty());
  EXPECT_EQ(table.Get(SlaveTableKind::Holding, 3), 42);

  const SlaveTable before = table;
  // A read, a write to absent register 50 and an unknown function: the last two would earn an
  // exception at a served address, but a broadcast gets silence even then.
  for (const char* request : {"00 03 00 00 00 01", "00 06 00 32 00 01", "00 07"}) {
    answer = AnswerAsSlave(CrcFrame(request), kServed, table);
    EXPECT_EQ(answer.kind, Kind::Done) << request;
    EXPECT_TRUE(answer.reply.empty()) << request;
  }
  EXPECT_EQ(table, before);
}

TEST(SlaveAnswer, LeavesAloneWhatIsNotARequestForIt) {
  // Apart from one flipped CRC bit this is a valid write to a served address, so the CRC alone
  // must keep register 3 from changing.
  std::string badCrc = CrcFrame("11 06 00 03 00 2A");
  badCrc.back() ^= 1;
  const std::string cases[] = {CrcFrame("13 03 00 00 00 01"), CrcFrame("13 06 00 03 00 2A"), badCrc,
                               Bytes("11 03 00"), ""};
  for (const std::string& frame : cases) {
    SlaveTable table = Table();
    const SlaveAnswer answer = AnswerAsSlave(frame, kServed, table);
    EXPECT_EQ(answer.kind, Kind::Ignored) << HexDump(frame);
    EXPECT_EQ(table, Table()) << HexDump(frame);
  }
}

}  // namespace
