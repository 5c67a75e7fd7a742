/*
 * Takes the place of the installed MessageBoxes from construction to destruction and then puts the
 * previous one back, so nested objects must end in reverse order. Show records each request before
 * it picks a result: the queue first, then a sole button, then a test failure with an ending
 * answer.
 */
#include "platform/forms/scriptedmessages.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The answer to an unscripted question that ends rather than repeats.
int EndingAnswer(const TMsgDlgButtons& buttons) {
  for (TMsgDlgBtn b : {mbAbort, mbCancel, mbNo, mbIgnore})
    if (std::find(buttons.begin(), buttons.end(), b) != buttons.end()) return ResultOf(b);
  return ResultOf(buttons.front());
}

}  // namespace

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
  // The queue comes before the button count, so a box with a single button also uses up a queued
  // answer.
  if (!answers_.empty()) {
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  if (request.buttons.size() == 1) return ResultOf(request.buttons.front());
  ADD_FAILURE() << "a question no answer was scripted for: \"" << request.text << "\" ("
                << request.detail << ")";
  // front() needs a button to be there, so a request without any gets mrClosedBox.
  return request.buttons.empty() ? mrClosedBox : EndingAnswer(request.buttons);
}
