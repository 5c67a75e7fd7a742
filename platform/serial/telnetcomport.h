#pragma once
// The client side of Telnet with the COM Port Control option as a pure unit:
// bytes from the server go in, data bytes come out; negotiation answers and
// commands for the server come out as bytes to send. No socket, no clock.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/serial/serialport.h"

namespace telnet {

constexpr unsigned char kIac = 255;
constexpr unsigned char kDont = 254;
constexpr unsigned char kDo = 253;
constexpr unsigned char kWont = 252;
constexpr unsigned char kWill = 251;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;

constexpr unsigned char kBinary = 0;
constexpr unsigned char kSuppressGoAhead = 3;
constexpr unsigned char kComPortOption = 44;

// COM-PORT-OPTION commands from the client; the server answers with the
// same code plus kServerOffset.
enum class ComPortCommand : unsigned char {
  Signature = 0,
  SetBaudRate = 1,
  SetDataSize = 2,
  SetParity = 3,
  SetStopSize = 4,
  SetControl = 5,
  NotifyLineState = 6,
  NotifyModemState = 7,
  FlowControlSuspend = 8,
  FlowControlResume = 9,
  SetLineStateMask = 10,
  SetModemStateMask = 11,
  PurgeData = 12,
};
constexpr unsigned char kServerOffset = 100;
constexpr int kComPortCommands = 13;

// SET-CONTROL values.
constexpr unsigned char kDtrOn = 8;
constexpr unsigned char kDtrOff = 9;
constexpr unsigned char kRtsOn = 11;
constexpr unsigned char kRtsOff = 12;
constexpr unsigned char kNoFlowControl = 1;
// SET-PARITY and SET-STOPSIZE values.
constexpr unsigned char kParityNone = 1;
constexpr unsigned char kParityOdd = 2;
constexpr unsigned char kParityEven = 3;
constexpr unsigned char kOneStopBit = 1;
constexpr unsigned char kTwoStopBits = 2;
// PURGE-DATA values: the server's receive buffer, its transmit buffer, both.
constexpr unsigned char kPurgeReceive = 1;
constexpr unsigned char kPurgeTransmit = 2;
constexpr unsigned char kPurgeBoth = 3;
// NOTIFY-LINESTATE bits.
constexpr unsigned char kLineOverrun = 0x02;
constexpr unsigned char kLineParity = 0x04;
constexpr unsigned char kLineFraming = 0x08;
constexpr unsigned char kLineBreak = 0x10;

}  // namespace telnet

class TelnetComPort {
 public:
  enum class Answer { None, Pending, Accepted, Refused };

  // Asks for BINARY and SUPPRESS-GO-AHEAD both ways and, with comPort, offers
  // COM-PORT-OPTION; the requests wait in Outgoing.
  void Start(bool comPort);
  // Takes bytes from the server, split anywhere: data bytes (0xFF undoubled)
  // are appended to data; commands never are. Negotiation is answered in
  // Outgoing and COM-PORT answers are recorded.
  void Receive(std::string_view bytes, std::string& data);
  // Appends bytes with every 0xFF doubled, as data goes to the server.
  static void EscapeData(std::string_view bytes, std::string& out);
  // What waits to be sent to the server, in order; taking it empties it.
  std::string TakeOutgoing();
  bool HasOutgoing() const { return !outgoing_.empty(); }

  // Whether every request of Start has an answer.
  bool NegotiationDone() const;
  // The server's answer to the offer of COM-PORT-OPTION.
  Answer ComPort() const { return comPortAnswer_; }

  // COM-PORT-OPTION commands, queued in Outgoing.
  void SetBaudRate(std::uint32_t baud);
  void SetDataSize(unsigned char bits);
  void SetParity(unsigned char parity);
  void SetStopSize(unsigned char stopSize);
  void SetControl(unsigned char value);
  void PurgeData(unsigned char which);
  void SetLineStateMask(unsigned char mask);

  // How many answers to command the server has sent, and the value of the
  // last one (the baud rate for SET-BAUDRATE, the byte for the others).
  std::uint32_t AnswerCount(telnet::ComPortCommand command) const;
  std::uint32_t AnswerValue(telnet::ComPortCommand command) const;
  const LineErrorCounts& LineStates() const { return lineStates_; }
  // Sequences that broke the protocol and were dropped.
  std::uint64_t ProtocolErrors() const { return protocolErrors_; }

 private:
  enum class State { Data, Iac, Option, Sub, SubIac };
  enum class Side { No, WantYes, Yes };
  struct OptionState {
    Side us = Side::No;    // we perform it (WILL)
    Side him = Side::No;   // the server performs it (DO)
    bool usAsked = false;  // Start asked for it
    bool himAsked = false;
  };

  void Command(unsigned char verb, unsigned char option);
  void Negotiate(unsigned char verb, unsigned char option);
  void SubNegotiation();
  void ComPortAnswer(unsigned char code, std::string_view value);
  void SendSub(telnet::ComPortCommand command, std::string_view value);
  void SendSub(telnet::ComPortCommand command, unsigned char value);
  bool WeMayPerform(unsigned char option) const;
  bool HeMayPerform(unsigned char option) const;
  OptionState* Known(unsigned char option);

  State state_ = State::Data;
  unsigned char verb_ = 0;
  std::string sub_;
  bool comPortOffered_ = false;
  Answer comPortAnswer_ = Answer::None;
  OptionState binary_, goAhead_, comPort_;
  std::string outgoing_;
  std::array<std::uint32_t, telnet::kComPortCommands> answerCount_{};
  std::array<std::uint32_t, telnet::kComPortCommands> answerValue_{};
  LineErrorCounts lineStates_;
  std::uint64_t protocolErrors_ = 0;
};
