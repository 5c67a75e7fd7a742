#include "platform/forms/dialogs.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include "platform/forms/latin1.h"

namespace {

// Indexed by TMsgDlgBtn.
constexpr struct {
  QMessageBox::StandardButton qt;
  TModalResult result;
} kButtons[] = {
    {QMessageBox::Yes, mrYes},       {QMessageBox::No, mrNo},       {QMessageBox::Ok, mrOk},
    {QMessageBox::Cancel, mrCancel}, {QMessageBox::Abort, mrAbort}, {QMessageBox::Retry, mrRetry},
    {QMessageBox::Ignore, mrIgnore},
};

// Indexed by TMsgDlgType.
constexpr QMessageBox::Icon kIcons[] = {QMessageBox::Warning, QMessageBox::Critical,
                                        QMessageBox::Information, QMessageBox::Question,
                                        QMessageBox::NoIcon};

// A message box that closing ends without a button. QMessageBox would press
// its escape button instead, which it picks itself (Abort of Abort/Retry), or
// refuse to close when it finds none.
class ClosableMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void closeEvent(QCloseEvent* event) override { QDialog::closeEvent(event); }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Cancel))
      reject();
    else
      QMessageBox::keyPressEvent(event);
  }
};

class QtMessageBoxes : public MessageBoxes {
 public:
  int Show(const MessageBoxRequest& request) override {
    ClosableMessageBox box(
        kIcons[request.type], QString(),
        request.utf8 ? QString::fromStdString(request.text) : ToQString(request.text));
    // The detail comes from the system (device names, its error texts): its encoding.
    if (!request.detail.empty())
      box.setInformativeText(
          QString::fromLocal8Bit(request.detail.data(), qsizetype(request.detail.size())));
    std::vector<std::pair<QAbstractButton*, TMsgDlgBtn>> buttons;
    for (TMsgDlgBtn b : request.buttons)
      buttons.emplace_back(box.addButton(kButtons[b].qt), b);
    box.exec();
    for (const auto& [widget, b] : buttons) {
      if (box.clickedButton() == widget) return ResultOf(b);
    }
    return mrClosedBox;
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
  return kButtons[button].result;
}

MessageBoxes* SetMessageBoxes(MessageBoxes* boxes) {
  return std::exchange(Installed(), boxes);
}

int MessageDlg(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons,
               int /*helpContext*/, const std::string& detail) {
  return Current().Show({text, type, buttons, detail, false});
}

void ShowMessage(const std::string& text) {
  Current().Show({text, mtCustom, {mbOK}, {}, false});
}

void ReportException(std::exception_ptr error) {
  std::string text = "Unknown error";
  bool utf8 = false;
  try {
    std::rethrow_exception(error);
  } catch (const Utf8Error& e) {
    text = e.what();
    utf8 = true;
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
  }
  try {
    Current().Show({text, mtError, {mbOK}, {}, utf8});
  } catch (...) {
    // The report itself failed (no memory for the box): nothing more can be shown.
  }
}
