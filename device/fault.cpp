/*
 * Converts faults between their settings text and a kind with its exception code, and counts how
 * many replies an armed fault still spoils. One name table serves both directions. A counted fault
 * that runs out moves to spent_, from where the status text can still name it.
 */
#include "device/fault.h"

#include <algorithm>
#include <array>
#include <utility>

#include "device/numberfield.h"

namespace {

constexpr std::array<std::pair<FaultKind, std::string_view>, 8> kNames = {{
    {FaultKind::None, "none"},
    {FaultKind::Crc, "crc"},
    {FaultKind::NoReply, "noreply"},
    {FaultKind::Late, "late"},
    {FaultKind::Split, "split"},
    {FaultKind::Noise, "noise"},
    {FaultKind::Exception, "exception"},
    {FaultKind::Address, "address"},
}};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return lower;
}

}  // namespace

std::string FaultName(const Fault& fault) {
  for (const auto& [kind, name] : kNames)
    if (kind == fault.kind)
      return kind == FaultKind::Exception
                 ? std::string(name) + ":" + std::to_string(fault.exceptionCode)
                 : std::string(name);
  return "none";
}

std::optional<Fault> ParseFault(std::string_view text, std::string& why) {
  const std::string lower = Lower(TrimField(text));
  const size_t colon = lower.find(':');
  // Without a colon the count is npos and the whole text is the name.
  const std::string name = lower.substr(0, colon);
  for (const auto& [kind, known] : kNames) {
    if (name != known) continue;
    if (kind != FaultKind::Exception) {
      if (colon == std::string::npos) return Fault{kind, 0};
      why = "\"" + name + "\" takes no \":\"";
      return std::nullopt;
    }
    // "exception:0x0B" gives 11. The limit of 255 lets the code fit uint8_t below, and 0 is
    // refused there.
    const auto code =
        colon == std::string::npos ? std::nullopt : ParseNumberField(lower.substr(colon + 1), 255);
    if (code && *code > 0) return Fault{kind, uint8_t(*code)};
    why = "exception:N needs a code N from 1 to 255";
    return std::nullopt;
  }
  why = "unknown fault \"" + std::string(TrimField(text)) +
        "\" (none, crc, noreply, late, split, noise, exception:N, address)";
  return std::nullopt;
}

void ArmedFault::Arm(const Fault& fault, int count) {
  fault_ = fault;
  // A negative count becomes 0, which means armed until turned off.
  remaining_ = fault.kind == FaultKind::None ? 0 : std::max(count, 0);
  spent_ = {};
  used_ = 0;
}

Fault ArmedFault::TakeForReply() {
  const Fault fault = fault_;
  if (fault.kind == FaultKind::None) return fault;
  ++used_;
  // With 2 remaining, the first call leaves 1 and the second reaches 0 and retires the fault. That
  // last reply is still spoiled, since the copy taken above is returned. An uncounted fault fails
  // the first test and is never lowered.
  if (remaining_ > 0 && --remaining_ == 0) {
    spent_ = fault_;
    fault_ = {};
  }
  return fault;
}

std::string ArmedFault::StatusText() const {
  if (IsArmed()) {
    const std::string name = "fault " + FaultName(fault_);
    // Armed with 0 remaining can only be an uncounted fault, because the last counted reply clears
    // fault_.
    if (remaining_ == 0) return name + " until turned off";
    return name + ", " + std::to_string(remaining_) + (remaining_ == 1 ? " reply" : " replies") +
           " left";
  }
  if (spent_.kind != FaultKind::None)
    return "fault " + FaultName(spent_) + " done (" + std::to_string(used_) +
           (used_ == 1 ? " reply)" : " replies)");
  return {};
}
