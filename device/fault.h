#pragma once
// A fault a simulated device commits on purpose, and its name in the
// settings: none, crc, noreply, late, split, noise, exception:N, address.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class FaultKind : uint8_t { None, Crc, NoReply, Late, Split, Noise, Exception, Address };

struct Fault {
  FaultKind kind = FaultKind::None;
  uint8_t exceptionCode = 0;  // for FaultKind::Exception: 1 to 255

  bool operator==(const Fault&) const = default;
};

// "crc", "exception:4", ...; "none" for no fault.
std::string FaultName(const Fault& fault);
// The fault `text` names (ASCII case ignored, N decimal or 0x hex); none with
// `why` said when it names none.
std::optional<Fault> ParseFault(std::string_view text, std::string& why);

// A fault armed for a count of replies, or until it is turned off.
class ArmedFault {
 public:
  // Arms `fault` for the next `count` replies; count 0: until Disarm. FaultKind::None disarms.
  void Arm(const Fault& fault, int count);
  void Disarm() { Arm({}, 0); }
  // The fault the reply about to go out carries, counted as used; none when none is armed.
  Fault TakeForReply();

  bool IsArmed() const { return fault_.kind != FaultKind::None; }
  const Fault& Armed() const { return fault_; }
  // Replies still to be spoiled; 0 while armed until turned off.
  int Remaining() const { return remaining_; }

  // For the status line: "fault crc, 3 replies left", "fault late until turned
  // off", "fault crc done (5 replies)" once a counted fault has run out; empty
  // when no fault was armed.
  std::string StatusText() const;

 private:
  Fault fault_;
  int remaining_ = 0;
  Fault spent_;  // the counted fault that ran out, until the next Arm
  int used_ = 0;
};
