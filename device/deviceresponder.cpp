/*
 * Decides what goes back for a received frame, and after what delays. Answer looks for a matching
 * rule first and asks the slave only without one; the armed fault then shapes the reply into a
 * plan of pieces. Loading fills the same object from the settings and collects problem texts
 * instead of stopping at the first.
 */
#include "device/deviceresponder.h"

#include "device/slaveanswer.h"
#include "device/slavetablecsv.h"
#include "modbus/crc.h"
#include "modbus/rtumonitor.h"
#include "platform/forms/filename.h"
#include "platform/forms/inifile.h"

void DeviceResponder::SetSlave(const SlaveSettings& settings) {
  slave_ = settings;
  fault_.Arm(settings.fault, settings.faultCount);
}

bool DeviceResponder::LooksWhole(std::string_view frame) const {
  return rules_.Match(frame) || (slave_.enabled && EndsWithModbusCrc(frame));
}

ReplyPlan DeviceResponder::Answer(std::string_view frame) {
  std::string reply;
  // A matching rule with an empty reply also ends the search here, so the slave stays silent for
  // that frame.
  if (const AnswerRule* rule = rules_.Match(frame)) {
    reply = rule->reply;
  } else if (slave_.enabled) {
    SlaveAnswer answer = AnswerAsSlave(frame, slave_.addresses, table_);
    reply = std::move(answer.reply);
  }
  // Returning before TakeForReply keeps an unanswered frame from using up a counted fault.
  if (reply.empty()) return {};
  const ReplyTiming timing{std::chrono::milliseconds(slave_.delayMs),
                           std::chrono::milliseconds(slave_.lateMs), baud_};
  // Must be read before TakeForReply: on the last counted reply that call clears the fault, and
  // the callback would be missed.
  const bool counted = fault_.IsArmed() && fault_.Remaining() > 0;
  ReplyPlan plan = PlanReply(frame, reply, fault_.TakeForReply(), timing);
  if (counted && OnFaultCounted) OnFaultCounted(PlanTime(plan));
  return plan;
}

// A plan without pieces, such as the noreply fault gives, takes 0.
std::chrono::microseconds DeviceResponder::PlanTime(const ReplyPlan& plan) const {
  const auto byte = RtuTimingFor(baud_).byte;
  std::chrono::microseconds time{0};
  for (const ReplyPiece& piece : plan)
    time += piece.delay + byte * std::int64_t(piece.bytes.size());
  return time;
}

std::string DeviceResponder::StatusText() const {
  std::string text;
  const auto add = [&text](const std::string& part) {
    if (!part.empty()) text += (text.empty() ? "" : "; ") + part;
  };
  if (slave_.enabled) add(SlaveStatusText(slave_.addresses));
  const size_t rules = rules_.Rules().size();
  if (rules) add(std::to_string(rules) + (rules == 1 ? " answer rule" : " answer rules"));
  if (IsActive()) add(fault_.StatusText());
  return text;
}

std::vector<std::string> LoadDeviceResponder(TIniFile& ini, const std::string& formName,
                                             DeviceResponder& responder) {
  std::vector<std::string> problems;
  const SlaveSettings settings = ReadSlaveSettings(ini, formName, problems);
  responder.SetSlave(settings);
  if (!settings.table.empty()) {
    const std::string path = SlaveTablePath(ini, settings.table);
    if (const auto problem = LoadSlaveTableFile(path, responder.Table()))
      problems.push_back("[" + SlaveSection(formName) + "] Table: " + FileNameAsText(path) + ": " +
                         problem->Text());
  }
  AnswerRules rules = ReadAnswerRules(ini, formName);
  // The texts are copied out before the move below hands the rules over.
  problems.insert(problems.end(), rules.Problems().begin(), rules.Problems().end());
  responder.SetRules(std::move(rules));
  return problems;
}
