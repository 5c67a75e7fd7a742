/*
 * Splits the server's byte stream into serial data, option commands and subnegotiations with a
 * state machine that keeps its place between calls. Option commands update the per-side option
 * states, and accepted COM-PORT answers end in a count and a last value for each command. Replies,
 * requests and port commands all go to one queue, outgoing_, in the order they arise; sending it
 * is the caller's part. Queuing a command does not wait for its answer, so a caller compares the
 * answer count before and after.
 */
#include "platform/serial/telnetcomport.h"

using namespace telnet;

namespace {

// The longest subnegotiation kept; COM-PORT ones are a few bytes. Longer
// ones are dropped whole when their end comes.
constexpr std::size_t kSubMax = 64;

void Put(std::string& out, std::initializer_list<unsigned char> bytes) {
  for (unsigned char b : bytes)
    out += char(b);
}

}  // namespace

// The sides are marked WantYes as the requests are queued, so that Negotiate takes a later DO or
// WILL as the answer and sends no reply to it.
void TelnetComPort::Start(bool comPort) {
  comPortOffered_ = comPort;
  comPortAnswer_ = comPort ? Answer::Pending : Answer::None;
  for (auto [option, state] : {std::pair{kBinary, &binary_}, {kSuppressGoAhead, &goAhead_}}) {
    state->him = state->us = Side::WantYes;
    state->himAsked = state->usAsked = true;
    Put(outgoing_, {kIac, kDo, option, kIac, kWill, option});
  }
  // Only our side is asked for. The server's side stays No, so its own WILL for this option counts
  // as a new request and is answered with DO.
  if (comPort) {
    comPort_.us = Side::WantYes;
    comPort_.usAsked = true;
    Put(outgoing_, {kIac, kWill, kComPortOption});
  }
}

// For example 41 FF 42 becomes 41 FF FF 42; the reserve covers only the undoubled length.
void TelnetComPort::EscapeData(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + bytes.size());
  for (char c : bytes) {
    out += c;
    if (static_cast<unsigned char>(c) == kIac) out += c;
  }
}

std::string TelnetComPort::TakeOutgoing() {
  std::string out;
  out.swap(outgoing_);
  return out;
}

// state_, verb_ and sub_ carry over between calls: an FF that ends one call and an FF that starts
// the next give one data byte FF.
void TelnetComPort::Receive(std::string_view bytes, std::string& data) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (state_ == State::Data) {
      // Runs of plain data are copied whole.
      std::size_t end = i;
      while (end < n && static_cast<unsigned char>(bytes[end]) != kIac)
        ++end;
      data.append(bytes.data() + i, end - i);
      i = end;
      if (i < n) {
        state_ = State::Iac;
        ++i;
      }
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(bytes[i++]);
    switch (state_) {
      case State::Data:
        break;
      case State::Iac:
        if (c == kIac) {
          data += char(kIac);
          state_ = State::Data;
        } else if (c == kSb) {
          sub_.clear();
          state_ = State::Sub;
        } else if (c >= kWill) {
          // IAC and SB are already handled, so c is 251 to 254: WILL, WONT, DO or DONT. The option
          // byte that completes it may come in a later call.
          verb_ = c;
          state_ = State::Option;
        } else {
          // NOP, GA, DM and the like carry nothing for a serial port; a byte
          // below SE after IAC is no command at all.
          if (c < kSe) ++protocolErrors_;
          state_ = State::Data;
        }
        break;
      case State::Option:
        Command(verb_, c);
        state_ = State::Data;
        break;
      case State::Sub:
        // sub_ may grow to kSubMax + 1 bytes and no further; that one extra byte is how
        // SubNegotiation knows that it was too long.
        if (c == kIac)
          state_ = State::SubIac;
        else if (sub_.size() <= kSubMax)
          sub_ += char(c);
        break;
      case State::SubIac:
        if (c == kIac) {
          if (sub_.size() <= kSubMax) sub_ += char(c);
          state_ = State::Sub;
        } else if (c == kSe) {
          SubNegotiation();
          state_ = State::Data;
        } else {
          // A command inside a subnegotiation ends it unfinished; the command counts.
          ++protocolErrors_;
          state_ = State::Iac;
          // Gives the byte back so that the Iac state reads it as the command after the IAC
          // already taken.
          --i;
        }
        break;
    }
  }
}

TelnetComPort::OptionState* TelnetComPort::Known(unsigned char option) {
  switch (option) {
    case kBinary:
      return &binary_;
    case kSuppressGoAhead:
      return &goAhead_;
    case kComPortOption:
      return &comPort_;
    default:
      return nullptr;
  }
}

bool TelnetComPort::WeMayPerform(unsigned char option) const {
  return option == kBinary || option == kSuppressGoAhead ||
         (option == kComPortOption && comPortOffered_);
}

// Some servers offer COM-PORT-OPTION themselves as well as taking the client's offer.
bool TelnetComPort::HeMayPerform(unsigned char option) const {
  return option == kBinary || option == kSuppressGoAhead ||
         (option == kComPortOption && comPortOffered_);
}

// The offer is settled by the first DO or DONT that moves our side out of WantYes. A WILL for the
// option moves only the server's side and leaves the answer Pending.
void TelnetComPort::Command(unsigned char verb, unsigned char option) {
  Negotiate(verb, option);
  if (option == kComPortOption && comPortOffered_ && comPortAnswer_ == Answer::Pending &&
      comPort_.us != Side::WantYes)
    comPortAnswer_ = comPort_.us == Side::Yes ? Answer::Accepted : Answer::Refused;
}

// Each side of an option moves only on a change, and a request is answered
// only when it changes something: no two peers can loop.
void TelnetComPort::Negotiate(unsigned char verb, unsigned char option) {
  // An option without a state here gets a temporary one with both sides at No: DO 1 is refused
  // with WONT 1, while DONT 1 gets no reply.
  OptionState* known = Known(option);
  OptionState none;
  OptionState& s = known ? *known : none;
  const bool aboutUs = verb == kDo || verb == kDont;
  const bool yes = verb == kDo || verb == kWill;
  Side& side = aboutUs ? s.us : s.him;
  const bool allowed = aboutUs ? WeMayPerform(option) : HeMayPerform(option);
  const unsigned char agree = aboutUs ? kWill : kDo;
  const unsigned char refuse = aboutUs ? kWont : kDont;
  if (yes) {
    if (side == Side::WantYes) {
      // This answers our own request, so replying would start another round.
      side = Side::Yes;
    } else if (side == Side::No) {
      if (allowed && known) side = Side::Yes;
      Put(outgoing_, {kIac, side == Side::Yes ? agree : refuse, option});
    }
  } else if (side == Side::WantYes) {
    side = Side::No;
  } else if (side == Side::Yes) {
    // Withdrawing an option in use is acknowledged once; a repeat finds the side at No and falls
    // through silently.
    side = Side::No;
    Put(outgoing_, {kIac, refuse, option});
  }
}

// A refusal counts as an answer too, since it moves the side to No.
bool TelnetComPort::NegotiationDone() const {
  for (const OptionState* s : {&binary_, &goAhead_, &comPort_})
    if ((s->usAsked && s->us == Side::WantYes) || (s->himAsked && s->him == Side::WantYes))
      return false;
  return true;
}

void TelnetComPort::SubNegotiation() {
  if (sub_.size() > kSubMax) {
    ++protocolErrors_;
    return;
  }
  // Subnegotiations of other options, or without a command code, are ignored and not counted as
  // errors.
  if (sub_.size() < 2 || static_cast<unsigned char>(sub_[0]) != kComPortOption) return;
  ComPortAnswer(static_cast<unsigned char>(sub_[1]), std::string_view(sub_).substr(2));
}

// Codes 100 to 112 are accepted, so 101 is the answer to SetBaudRate. A rejected answer returns
// before the count changes.
void TelnetComPort::ComPortAnswer(unsigned char code, std::string_view value) {
  if (code < kServerOffset || code >= kServerOffset + kComPortCommands) {
    ++protocolErrors_;
    return;
  }
  const auto command = ComPortCommand(code - kServerOffset);
  std::uint32_t number = 0;
  if (command == ComPortCommand::SetBaudRate) {
    // Some servers send the rate in 8 bytes, the 4 of the rate first.
    if (value.size() != 4 && value.size() != 8) {
      ++protocolErrors_;
      return;
    }
    // The high byte comes first: 00 00 25 80 gives 9600.
    for (char c : value.substr(0, 4))
      number = number << 8 | static_cast<unsigned char>(c);
  } else if (command != ComPortCommand::Signature) {
    if (value.empty()) {
      ++protocolErrors_;
      return;
    }
    number = static_cast<unsigned char>(value[0]);
  }
  const int index = int(command);
  // The count tells a new answer from an old one even when the value is the same.
  ++answerCount_[index];
  answerValue_[index] = number;
  if (command == ComPortCommand::NotifyLineState) {
    // One notification adds at most one to each counter: 0x06 counts one overrun and one parity
    // error.
    lineStates_.overrun += (number & kLineOverrun) != 0;
    lineStates_.parity += (number & kLineParity) != 0;
    lineStates_.framing += (number & kLineFraming) != 0;
    lineStates_.breaks += (number & kLineBreak) != 0;
  }
}

// Only the value needs escaping, as the option and command codes are far below 255. An unescaped
// FF in a baud rate would be read as the start of a command.
void TelnetComPort::SendSub(ComPortCommand command, std::string_view value) {
  Put(outgoing_, {kIac, kSb, kComPortOption, static_cast<unsigned char>(command)});
  EscapeData(value, outgoing_);
  Put(outgoing_, {kIac, kSe});
}

void TelnetComPort::SendSub(ComPortCommand command, unsigned char value) {
  SendSub(command, std::string_view(reinterpret_cast<const char*>(&value), 1));
}

// Sends the high byte first: 115200 goes out as 00 01 C2 00.
void TelnetComPort::SetBaudRate(std::uint32_t baud) {
  const char value[4] = {char(baud >> 24), char(baud >> 16), char(baud >> 8), char(baud)};
  SendSub(ComPortCommand::SetBaudRate, std::string_view(value, 4));
}

void TelnetComPort::SetDataSize(unsigned char bits) {
  SendSub(ComPortCommand::SetDataSize, bits);
}

void TelnetComPort::SetParity(unsigned char parity) {
  SendSub(ComPortCommand::SetParity, parity);
}

void TelnetComPort::SetStopSize(unsigned char stopSize) {
  SendSub(ComPortCommand::SetStopSize, stopSize);
}

void TelnetComPort::SetControl(unsigned char value) {
  SendSub(ComPortCommand::SetControl, value);
}

void TelnetComPort::PurgeData(unsigned char which) {
  SendSub(ComPortCommand::PurgeData, which);
}

void TelnetComPort::SetLineStateMask(unsigned char mask) {
  SendSub(ComPortCommand::SetLineStateMask, mask);
}

std::uint32_t TelnetComPort::AnswerCount(ComPortCommand command) const {
  return answerCount_[int(command)];
}

std::uint32_t TelnetComPort::AnswerValue(ComPortCommand command) const {
  return answerValue_[int(command)];
}
