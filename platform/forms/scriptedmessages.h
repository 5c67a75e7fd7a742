#pragma once
// A MessageBoxes for tests: installed while it lives, it records every box and
// answers from a queue of modal results. A box with a single button needs no
// answer: it gets that button. A question (two buttons or more) that finds the
// queue empty fails the running test at once and gets the answer that ends a
// loop of questions (Abort, Cancel, No or Ignore, in that order of choice).

#include <deque>
#include <string>
#include <vector>

#include "platform/forms/dialogs.h"

class ScriptedMessageBoxes : public MessageBoxes {
 public:
  ScriptedMessageBoxes();
  ~ScriptedMessageBoxes() override;
  ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
  ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

  // Queues the answer to the next box not yet answered.
  void Answer(int modalResult) { answers_.push_back(modalResult); }
  // Every box shown, in order.
  const std::vector<MessageBoxRequest>& Shown() const { return shown_; }
  // The texts of the boxes shown, in order.
  std::vector<std::string> Texts() const;
  void Clear() { shown_.clear(); }

  int Show(const MessageBoxRequest& request) override;

 private:
  MessageBoxes* previous_;
  std::deque<int> answers_;
  std::vector<MessageBoxRequest> shown_;
};
