#include "platform/forms/scriptedmessages.h"

ScriptedMessageBoxes::ScriptedMessageBoxes() : previous_(SetMessageBoxes(this)) {}

ScriptedMessageBoxes::~ScriptedMessageBoxes() {
  SetMessageBoxes(previous_);
}

std::vector<std::string> ScriptedMessageBoxes::Texts() const {
  std::vector<std::string> texts;
  for (const auto& r : shown_)
    texts.push_back(r.text);
  return texts;
}

int ScriptedMessageBoxes::Show(const MessageBoxRequest& request) {
  shown_.push_back(request);
  if (answers_.empty()) return mrNone;
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}
