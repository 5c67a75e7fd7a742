/*
 * Puts message boxes on screen and turns the pressed button into a modal result. MessageDlg,
 * ShowMessage and ReportException each pass a request to Current, which picks the object installed
 * with SetMessageBoxes or, when that is null, a Qt implementation. The Qt one maps the request's
 * type and buttons to Qt's own and maps the clicked widget back through ResultOf.
 */
#include "platform/dialogs.h"

#include <QMessageBox>
#include <QPushButton>

#include "platform/latin1.h"

namespace {

QMessageBox::StandardButton QtButton(TMsgDlgBtn button) {
  switch (button) {
    case mbYes:
      return QMessageBox::Yes;
    case mbNo:
      return QMessageBox::No;
    case mbOK:
      return QMessageBox::Ok;
    case mbCancel:
      return QMessageBox::Cancel;
    case mbAbort:
      return QMessageBox::Abort;
    case mbRetry:
      return QMessageBox::Retry;
    case mbIgnore:
      return QMessageBox::Ignore;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon QtIcon(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return QMessageBox::Warning;
    case mtError:
      return QMessageBox::Critical;
    case mtInformation:
      return QMessageBox::Information;
    case mtConfirmation:
      return QMessageBox::Question;
    case mtCustom:
      return QMessageBox::NoIcon;
  }
  return QMessageBox::NoIcon;
}

class QtMessageBoxes : public MessageBoxes {
 public:
  int Show(const MessageBoxRequest& request) override {
    QMessageBox box(QtIcon(request.type), QString(), ToQString(request.text));
    // Pairs each created widget with its request button, since clickedButton reports only the
    // widget: with {mbYes, mbNo}, a click on the second one finds mbNo and gives mrNo.
    std::vector<std::pair<QAbstractButton*, TMsgDlgBtn>> buttons;
    for (TMsgDlgBtn b : request.buttons)
      buttons.emplace_back(box.addButton(QtButton(b)), b);
    box.exec();
    for (const auto& [widget, b] : buttons) {
      if (box.clickedButton() == widget) return ResultOf(b);
    }
    return mrCancel;  // closed without a button
  }
};

MessageBoxes*& Installed() {
  static MessageBoxes* boxes = nullptr;
  return boxes;
}

MessageBoxes& Current() {
  static QtMessageBoxes qtBoxes;
  return Installed() ? *Installed() : qtBoxes;
}

}  // namespace

TModalResult ResultOf(TMsgDlgBtn button) {
  switch (button) {
    case mbYes:
      return mrYes;
    case mbNo:
      return mrNo;
    case mbOK:
      return mrOk;
    case mbCancel:
      return mrCancel;
    case mbAbort:
      return mrAbort;
    case mbRetry:
      return mrRetry;
    case mbIgnore:
      return mrIgnore;
  }
  return mrNone;
}

MessageBoxes* SetMessageBoxes(MessageBoxes* boxes) {
  // Hands back the previous object so that a caller can restore it; null brings the Qt boxes back.
  // Nothing here deletes boxes, so the object must outlive its installation.
  return std::exchange(Installed(), boxes);
}

int MessageDlg(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons,
               int /*helpContext*/) {
  return Current().Show({text, type, buttons});
}

void ShowMessage(const std::string& text) {
  Current().Show({text, mtCustom, {mbOK}});
}

void ReportException(std::exception_ptr error) {
  // Stays as it is for an exception not derived from std::exception.
  std::string text = "Unknown error";
  try {
    // Rethrowing is how the exception's type is reached; error must not be null.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
  }
  try {
    Current().Show({text, mtError, {mbOK}});
  } catch (...) {
    // The report itself failed (no memory for the box): nothing more can be shown.
  }
}
