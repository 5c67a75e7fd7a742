#pragma once
// Message dialogs and the default error report. Every box goes through one
// seam, MessageBoxes: the program shows Qt message boxes, tests install
// ScriptedMessageBoxes (platform/forms/scriptedmessages.h) to answer and record them.
//
// Event handlers: code that Qt calls (a signal, a timer, a click) runs the
// program's handler through Guarded, so an exception that leaves the handler
// is shown by the default error report and the program goes on. Calls made by
// code pass exceptions to their caller as usual.

#include <QObject>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms/utf8error.h"

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };
using TMsgDlgButtons = std::vector<TMsgDlgBtn>;

// Modal results: how a dialog or a form shown modally was ended.
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7
};

// The modal result of a button.
TModalResult ResultOf(TMsgDlgBtn button);
// What a box closed without a button gives (its frame's close button, Escape).
constexpr TModalResult mrClosedBox = mrCancel;

// One message box: ShowMessage is mtCustom with OK, the error report mtError with OK.
struct MessageBoxRequest {
  std::string text;
  TMsgDlgType type;
  TMsgDlgButtons buttons;
  std::string detail;  // system text (its encoding) shown below the text; none when empty
  bool utf8 = false;   // text is UTF-8, not a byte text (one byte a character, Latin-1)
};

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows the box modally and gives the modal result of the button pressed.
  virtual int Show(const MessageBoxRequest& request) = 0;
};

// The seam in force; null restores Qt message boxes. Gives the one it replaces.
MessageBoxes* SetMessageBoxes(MessageBoxes* boxes);

// A modal box with the text, an icon for the type and the buttons in that order,
// and the detail below the text; gives the modal result of the button pressed,
// mrClosedBox when the box was closed without one.
int MessageDlg(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons,
               int helpContext = 0, const std::string& detail = {});
// A box with the text and an OK button.
void ShowMessage(const std::string& text);

// The default error report: shows the exception's message in an error box
// (a Utf8Error's as UTF-8).
void ReportException(std::exception_ptr error);

// Runs handler; an exception leaving it goes to the default error report.
template <class Handler>
void Guarded(Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
    ReportException(std::current_exception());
  }
}

// Connects signal to a handler that takes no arguments, run through Guarded.
template <class Sender, class Signal>
QMetaObject::Connection BindEvent(Sender* sender, Signal signal, std::function<void()> handler) {
  return QObject::connect(sender, signal, sender,
                          [handler = std::move(handler)] { Guarded(handler); });
}
