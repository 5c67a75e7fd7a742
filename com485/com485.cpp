// The link's life cycle, its settings dialog and its reports.

#include "com485/com485.h"

#include <QComboBox>
#include <QFont>
#include <QTreeWidget>

#include "KParam/kcheckbox.h"
#include "KParam/tkparam.h"
#include "com485/linkplatform.h"
#include "com485/receivethread.h"
#include "platform/forms/controls.h"
#include "platform/forms/panel.h"
#include "platform/serial/devicewatch.h"
#include "platform/serial/portlist.h"

// Builds the serial link's settings dialog in code and joins it to the link's life. The
// constructor takes the port, the thread priority and the report tap from the current link
// platform, sets the receive queue's callbacks and then gives InitForm the Resource step that
// makes the controls. OK opens the port with the values the controls hold, while Cancel only hides
// the dialog. Error and debug reports meet in Report, which puts the port number ahead of the text
// and serves both the tap and the sink.
TCom485::TCom485(TComponent* owner)
    : TForm(owner),
      FComHandle(CurrentLinkPlatform().NewPort()),
      priority_(CurrentLinkPlatform().NewThreadPriority()),
      reportTap_(CurrentLinkPlatform().ReportTap) {
  // Told on the receive thread; the window hears it on its own.
  received_.OnWaiting = [this] {
    // `this` is also the call's context object, so Qt drops a call still queued when the link is
    // destroyed.
    QMetaObject::invokeMethod(
        this, [this] { emit ReceivedWaiting(); }, Qt::QueuedConnection);
  };
  received_.OnQuiet = [this] {
    QMetaObject::invokeMethod(
        this, [this] { emit LineQuiet(); }, Qt::QueuedConnection);
  };
  InitForm("Com485", [this] { Resource(); });
}

TCom485::~TCom485() {
  // Whoever watches the port hears nothing from a link that is going.
  blockSignals(true);
  // The port closes first, while the dialog's parameters, from which the link reads its settings,
  // still exist.
  ClosePort();
  DestroyForm();
}

void TCom485::Resource() {
  SetCaption("485 comm parameters");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  SetLeft(366);
  SetTop(122);
  // The Part's panel, and the line pane beside it; the pane's parts may make it larger.
  SetWidth(138 + 300);
  SetHeight(240);
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  setFont(font);

  // Parents come before children: AddParam and AddButton place their controls on Panel1, AddOption
  // on GroupBox1, so neither may be called earlier.
  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->setGeometry(0, 0, 138, 240);
  Panel1->SetAlign(alLeft);
  Panel1->SetBevelInner(bvLowered);
  Panel1->SetBevelWidth(2);
  Panel1->SetCaption(" ");

  ParamPort = AddParam("ParamPort", "Port", 3, 100000, 4);
  // The keypad's maximum for the baud rate: the fastest common USB serial rate.
  ParamBaud = AddParam("ParamBaud", "Baud", 9600, 12000000, 21);

  GroupBox1 = new TGroupBox(this, Panel1);
  GroupBox1->SetName("GroupBox1");
  GroupBox1->setTitle("Sending");
  GroupBox1->setGeometry(4, 38, 122, 139);
  // The area its top-aligned boxes fill: below the caption's band, inside the frame.
  GroupBox1->setContentsMargins(2, 15, 2, 2);
  SetAlign(GroupBox1, alTop);

  // The tops step by the box height of 17 from the group's top margin of 15. The seventh is at 15
  // + 6 * 17 = 117 and ends at 134, inside the 137 that the bottom margin leaves.
  CBSetDTR = AddOption("CBSetDTR", "Set DTR before", 15);
  CBSetRTS = AddOption("CBSetRTS", "Set RTS before", 32);
  CBClearDTR = AddOption("CBClearDTR", "Clear DTR after", 49);
  CBClearRTS = AddOption("CBClearRTS", "Clear RTS after", 66);
  CBSetPrio = AddOption("CBSetPrio", "SetPriority TC", 83);
  CBWaitTXEmpty = AddOption("CBWaitTXEmpty", "Wait TX Empty", 100);
  CBWaitSame = AddOption("CBWaitSame", "Wait send chars", 117);

  ButtonCancel = AddButton("ButtonCancel", "Cancel", 8);
  ButtonCancel->OnClick = [this](QObject* sender) { ButtonCancelClick(sender); };
  SetCancelButton(ButtonCancel);
  ButtonCancel->setToolTip(
      "Closes the dialog. Changes are stored as they are made; Cancel undoes none of them.\n"
      "A new port or baud rate takes effect at OK.");
  ButtonOK = AddButton("ButtonOK", "OK", 72);
  ButtonOK->OnClick = [this](QObject* sender) { ButtonOKClick(sender); };
  ButtonOK->setDefault(true);

  // Must run before the tab order is set, which names controls of this pane; those pointers are
  // null until the controls are made.
  AddLinePane();

  // Panel1's controls, then those of GroupBox1, then the line pane's.
  SetTabOrder({ParamBaud, ParamPort, ButtonCancel, ButtonOK, GroupBox1, CBSetDTR, CBClearDTR,
               CBSetPrio, CBWaitTXEmpty, CBWaitSame, CBSetRTS, CBClearRTS, ListDevices,
               EditAddress, ButtonUseDevice, CBLineDTR, CBLineRTS, CBKernelRS485, CBRtsOnSend, CBRtsAfterSend});
  ButtonOK->setFocus();
}

TkParam* TCom485::AddParam(const char* name, const char* caption, double value, double maximum,
                           int top) {
  auto* param = new TkParam(this, Panel1);
  param->SetName(name);
  param->setGeometry(4, top, 122, 17);
  param->SetAlign(alTop);
  param->SetCaption(caption);
  param->SetValue(value);
  param->SetLabelWidth(50);
  param->MaxValue = maximum;
  param->Ini()->SetAutoSave(false);
  param->Ini()->SetGenName("Param");
  return param;
}

TkCheckBox* TCom485::AddOption(const char* name, const char* caption, int top) {
  auto* box = new TkCheckBox(this, GroupBox1);
  box->SetName(name);
  box->setGeometry(2, top, 118, 17);
  box->SetAlign(alTop);
  box->setLayoutDirection(Qt::RightToLeft);  // caption to the left of the box
  box->SetCaption(caption);
  box->Ini()->SetAutoSave(true);
  return box;
}

TButton* TCom485::AddButton(const char* name, const char* caption, int left) {
  auto* button = new TButton(this, Panel1);
  button->SetName(name);
  // With a width of 49, Cancel covers 8 to 57 and OK 72 to 121, within the panel's 138.
  button->setGeometry(left, 184, 49, 25);
  button->setText(caption);
  return button;
}

void TCom485::ButtonOKClick(QObject*) {
  // The result is not looked at: the dialog hides after a failed open too, and OpenError keeps the
  // reason.
  OpenPort();
  hide();
}

void TCom485::ButtonCancelClick(QObject*) {
  hide();
}

void TCom485::ReportError(const std::string& text) {
  Report(kCommunicationError, text);
}

void TCom485::ReportDebug(const std::string& text) {
  Report(kCommunicationDebug, text);
}

void TCom485::Report(int kind, const std::string& text) {
  if (!Reporting(kind)) return;
  // On port 3 the text "timeout" becomes "Com485-3:timeout".
  const std::string line = "Com485-" + std::to_string(Port()) + ":" + text;
  // A tap makes Reporting true for every kind, so it also hears kinds the sink would not take.
  if (reportTap_) reportTap_(kind, line);
  LogMessage(FErrorSink, kind, line);
}
