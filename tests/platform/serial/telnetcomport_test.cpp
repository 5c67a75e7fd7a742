// The Telnet client with COM Port Control as a pure unit: bytes in, data and
// answers out.
#include "platform/serial/telnetcomport.h"

#include <gtest/gtest.h>

#include <string>

using namespace telnet;

namespace {

// Takes ints so that constants, sums and zero bytes can be mixed; a string built from a plain
// literal would end at its first zero byte.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes)
    s += char(b);
  return s;
}

// A server answer to a COM-PORT command.
std::string Answer(ComPortCommand command, const std::string& value) {
  // Only the value is escaped, since the IAC bytes of the frame itself must stay single. The
  // command goes out with the server's offset added: command 5 is answered as 105.
  std::string escaped;
  TelnetComPort::EscapeData(value, escaped);
  return B({kIac, kSb, kComPortOption, kServerOffset + int(command)}) + escaped + B({kIac, kSe});
}

// What the client makes of stream fed one byte a read, and in one read.
std::string DataByteByByte(TelnetComPort& client, const std::string& stream) {
  // All the calls share one string, so Receive must append to it and not replace what is there.
  std::string data;
  for (char c : stream)
    client.Receive(std::string_view(&c, 1), data);
  return data;
}

// Uses a fresh client for each way of reading, because a client keeps its parsing state between
// reads. One byte a read puts a boundary at every place, also between an IAC and what belongs to
// it.
std::string Data(const std::string& stream) {
  TelnetComPort client;
  std::string data;
  client.Receive(stream, data);
  TelnetComPort split;
  EXPECT_EQ(DataByteByByte(split, stream), data) << "reads split anywhere give the same data";
  return data;
}

// No client here was started, so decoding must not depend on a negotiation. Doubled bytes are
// paired from the left: six 0xFF give three. An IAC with a command that means nothing here
// disappears together with that command.
TEST(TelnetComPort, DataComesThroughWithoutAnyCommandAndFfUndoubled) {
  const struct {
    const char* name;
    std::string stream;
    std::string data;
  } cases[] = {
      {"plain", "abc", "abc"},
      {"doubled 0xFF", B({1, kIac, kIac, 2}), B({1, kIac, 2})},
      {"run of 0xFF", B({kIac, kIac, kIac, kIac, kIac, kIac}), B({kIac, kIac, kIac})},
      {"negotiation amid data", "a" + B({kIac, kWill, kBinary}) + "b", "ab"},
      {"NOP, GA, DM", "a" + B({kIac, 241, kIac, 249, kIac, 242}) + "b", "ab"},
      {"baud answer with 0xFF inside",
       "x" + Answer(ComPortCommand::SetBaudRate, B({0, 0, kIac, kIac})) + "y", "xy"},
      {"unknown subnegotiation", "x" + B({kIac, kSb, 99, 1, 2, kIac, kIac, 3, kIac, kSe}) + "y",
       "xy"},
      {"command ends an unfinished subnegotiation",
       "x" + B({kIac, kSb, kComPortOption, 1, kIac, kWill, kBinary}) + "y", "xy"},
      {"byte below SE after IAC", B({'a', kIac, 7, 'b'}), "ab"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Data(c.stream), c.data) << c.name;
}

TEST(TelnetComPort, NegotiationEndsWhenEveryRequestHasItsAnswerAndComPortIsTold) {
  TelnetComPort client;
  client.Start(true);
  // Five requests go out: BINARY and SUPPRESS-GO-AHEAD for each direction, and COM-PORT for the
  // client's side only. The negotiation is done when all five have an answer.
  EXPECT_EQ(client.TakeOutgoing(),
            B({kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kDo, kSuppressGoAhead, kIac, kWill,
               kSuppressGoAhead, kIac, kWill, kComPortOption}));
  EXPECT_FALSE(client.NegotiationDone());
  std::string data;
  client.Receive(B({kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kWill, kSuppressGoAhead}),
                 data);
  client.Receive(B({kIac, kDo, kSuppressGoAhead, kIac}), data);
  // Four of the five are answered by now. The lone IAC at the end of the read must be remembered,
  // or the DO that comes next would be taken for data.
  EXPECT_FALSE(client.NegotiationDone());
  EXPECT_EQ(client.ComPort(), TelnetComPort::Answer::Pending);
  client.Receive(B({kDo, kComPortOption}), data);  // the IAC came in the read before
  EXPECT_TRUE(client.NegotiationDone());
  EXPECT_EQ(client.ComPort(), TelnetComPort::Answer::Accepted);
  // Answering an answer could make both ends reply to each other without end.
  EXPECT_EQ(client.TakeOutgoing(), "") << "answers to requests are not answered again";
  EXPECT_EQ(data, "");
}

TEST(TelnetComPort, RefusedComPortAndServersOwnRequestsAreAnsweredOnce) {
  TelnetComPort client;
  client.Start(true);
  // Throws away the opening requests, so that the checks below see only what the client sends in
  // reply.
  client.TakeOutgoing();
  std::string data;
  client.Receive(B({kIac, kDont, kComPortOption}), data);
  EXPECT_EQ(client.ComPort(), TelnetComPort::Answer::Refused);
  // ECHO (1) and an unknown option are refused; a repeated offer of what is on is not answered.
  client.Receive(B({kIac, kWill, 1, kIac, kDo, 77, kIac, kWill, kBinary, kIac, kWill, kBinary}),
                 data);
  // The first WILL BINARY answers the client's own DO and the second changes nothing, so neither
  // gets a reply. Only the two refusals go out.
  EXPECT_EQ(client.TakeOutgoing(), B({kIac, kDont, 1, kIac, kWont, 77}));
  // The server turns BINARY off after it was on: agreed to, once.
  client.Receive(B({kIac, kWont, kBinary, kIac, kWont, kBinary}), data);
  // The first WONT turns the option off and is confirmed with DONT; the second finds it off
  // already and gets nothing.
  EXPECT_EQ(client.TakeOutgoing(), B({kIac, kDont, kBinary}));
}

TEST(TelnetComPort, CommandsEscapeTheirValuesAndAnswersAreRecorded) {
  TelnetComPort client;
  client.SetBaudRate(0x0001C2FF);  // 115455: its last byte is 0xFF
  client.SetControl(kDtrOn);
  client.PurgeData(kPurgeBoth);
  // The rate goes out as four bytes, highest first: 0, 1, 0xC2, 0xFF, with the last one doubled.
  // Without a Start no negotiation comes before the commands.
  EXPECT_EQ(client.TakeOutgoing(),
            B({kIac, kSb, kComPortOption, 1,  0,          1,    0xC2, kIac, kIac, kIac, kSe,  //
               kIac, kSb, kComPortOption, 5,  kDtrOn,     kIac, kSe,                          //
               kIac, kSb, kComPortOption, 12, kPurgeBoth, kIac, kSe}));

  std::string data;
  client.Receive(Answer(ComPortCommand::SetBaudRate, B({0, 1, 0xC2, 0xFF})) +
                     Answer(ComPortCommand::SetParity, B({kParityEven})) +
                     Answer(ComPortCommand::NotifyLineState, B({kLineOverrun | kLineFraming})) +
                     Answer(ComPortCommand::NotifyLineState, B({kLineBreak | 0x60})),
                 data);
  EXPECT_EQ(client.AnswerCount(ComPortCommand::SetBaudRate), 1u);
  // The doubled 0xFF is undone before the value is put together, so the rate comes back as it was
  // sent.
  EXPECT_EQ(client.AnswerValue(ComPortCommand::SetBaudRate), 0x0001C2FFu);
  EXPECT_EQ(client.AnswerValue(ComPortCommand::SetParity), kParityEven);
  // SET-CONTROL was sent above but never answered: the count is of answers, not of commands.
  EXPECT_EQ(client.AnswerCount(ComPortCommand::SetControl), 0u);
  // The counts add up over both notifications: overrun and framing from the first, break from the
  // second. The 0x60 bits count as no error.
  EXPECT_EQ(client.LineStates(), (LineErrorCounts{1, 0, 1, 1}));
  EXPECT_EQ(client.ProtocolErrors(), 0u);
}

TEST(TelnetComPort, MalformedAnswersAreCountedAndChangeNothing) {
  TelnetComPort client;
  std::string data;
  client.Receive(Answer(ComPortCommand::SetBaudRate, B({0, 1})) +         // short baud
                     B({kIac, kSb, kComPortOption, 250, 1, kIac, kSe}) +  // no such command
                     B({kIac, kSb, kComPortOption, 105, kIac, kSe}) +     // SET-CONTROL, no value
                     B({kIac, kSb}) + std::string(500, 'z') + B({kIac, kSe}) + "ok",
                 data);
  // Data after the overlong subnegotiation still comes through, so the client has found its end
  // and gone back to plain data.
  EXPECT_EQ(data, "ok");
  EXPECT_EQ(client.AnswerCount(ComPortCommand::SetBaudRate), 0u);
  EXPECT_EQ(client.AnswerCount(ComPortCommand::SetControl), 0u);
  // One error for each of the four bad subnegotiations; the one of 500 bytes counts once, not once
  // a byte.
  EXPECT_EQ(client.ProtocolErrors(), 4u);
}

}  // namespace
