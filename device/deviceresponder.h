#pragma once
// A window as a device on the line: its slave with the table, its answer
// rules and its armed fault decide what to send for each frame the line
// brings. The window hands over every received frame that it did not send
// itself, as soon as the frame has ended, and carries out the plan through
// the link's Send (see replyplan.h for the delays). Off, it plans nothing.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "device/answerrules.h"
#include "device/fault.h"
#include "device/replyplan.h"
#include "device/slavesettings.h"
#include "device/slavetable.h"

class TIniFile;

class DeviceResponder {
 public:
  // Takes the slave's settings and arms their fault for their count of replies.
  void SetSlave(const SlaveSettings& settings);
  // Takes the slave's settings; the fault armed now stays as it is.
  void ChangeSlave(const SlaveSettings& settings) { slave_ = settings; }
  const SlaveSettings& Slave() const { return slave_; }
  void SetRules(AnswerRules rules) { rules_ = std::move(rules); }
  const AnswerRules& Rules() const { return rules_; }
  // The link's baud rate, for the silence inside a split reply.
  void SetBaud(int baud) { baud_ = baud; }
  SlaveTable& Table() { return table_; }
  const SlaveTable& Table() const { return table_; }
  // The fault the next replies carry; the window may arm or disarm it at any time.
  ArmedFault& Fault() { return fault_; }
  const ArmedFault& Fault() const { return fault_; }

  // Runs after a reply took one of the replies a counted fault spoils (also
  // one that sends nothing), with how long its plan takes from now until its
  // last byte has left the line, so that what is left can be stored after it.
  std::function<void(std::chrono::microseconds planTime)> OnFaultCounted;

  // Whether it may answer at all: the slave is on or a rule is there.
  bool IsActive() const { return slave_.enabled || !rules_.Empty(); }
  // The plan for `frame`: the first matching rule's reply, else the slave's
  // (while it is on), with the armed fault done to it; empty for no reply.
  // Writes of the request land in the table.
  ReplyPlan Answer(std::string_view frame);
  // Whether `frame` may be whole already: a rule matches it, or the slave is
  // on and it ends with its Modbus CRC. A quiet line ends such a frame at once.
  bool LooksWhole(std::string_view frame) const;
  // For the status line: "slave 17, 18; 2 answer rules; fault crc, 3 replies
  // left", each part only when it applies; empty when there is nothing to say.
  std::string StatusText() const;

 private:
  // From the frame's end until the plan's last byte has left the line.
  std::chrono::microseconds PlanTime(const ReplyPlan& plan) const;

  SlaveSettings slave_;
  AnswerRules rules_;
  SlaveTable table_;
  ArmedFault fault_;
  int baud_ = 9600;
};

// Sets `responder` from the window's sections of `ini`: the slave settings,
// its table file (when one is named) and the answer rules. Gives one text for
// each problem found; what was bad is not taken (a bad table file leaves the
// table as it was).
std::vector<std::string> LoadDeviceResponder(TIniFile& ini, const std::string& formName,
                                             DeviceResponder& responder);
