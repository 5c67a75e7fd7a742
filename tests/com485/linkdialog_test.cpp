// The link's settings dialog: its layout, its buttons, and the settings each
// link keeps in its own section of the INI file.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include <QTest>

#include <QLabel>
#include <QTreeWidget>

#include "KParam/tkparam.h"
#include "linkfixture.h"
#include "numerot/keypadscript.h"
#include "platform/forms/controls.h"
#include "platform/forms/panel.h"

namespace {

using Strings = std::vector<std::string>;

using LinkDialog = LinkOnPtys;

TEST_F(LinkDialog, LaidOutAsItsResource) {
  TCom485& d = *NewLink();
  EXPECT_EQ(d.Name(), "Com485");
  EXPECT_EQ(d.Caption(), "485 comm parameters");
  // The resource's 138 pixels, and the line pane of at least 300 beside them.
  EXPECT_EQ(QPoint(d.Left(), d.Top()), QPoint(366, 122));
  // 438 is the 138 pixels of Panel1 plus the 300 that the line pane needs at least.
  EXPECT_GE(d.Width(), 438);
  EXPECT_GE(d.Height(), 240);
  EXPECT_EQ(d.Panel1->geometry(), QRect(0, 0, 138, d.height()));
  // The line pane takes whatever width Panel1 leaves, so the two always meet at x 138.
  EXPECT_EQ(d.PanelLine->geometry(), QRect(138, 0, d.width() - 138, d.height()));
  EXPECT_FALSE(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(d.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(d.Panel1->BevelInner(), bvLowered);
  EXPECT_EQ(d.Panel1->BevelWidth(), 2);
  EXPECT_EQ(d.Panel1->Caption(), " ");

  // Top-aligned controls span their parent's client width; the others keep theirs.
  struct Place {
    // A width of 0 in rect stands for the parent's full client width, filled in by the loop below;
    // any other width is meant literally, as for the two buttons.
    QWidget* control;
    QRect rect;
    QString caption;
  } const places[] = {
      {d.ParamPort, {4, 4, 0, 17}, "Port"},
      {d.ParamBaud, {4, 21, 0, 17}, "Baud"},
      {d.GroupBox1, {4, 38, 0, 139}, "Sending"},
      {d.ButtonCancel, {8, 184, 49, 25}, "Cancel"},
      {d.ButtonOK, {72, 184, 49, 25}, "OK"},
      {d.CBSetDTR, {2, 15, 0, 17}, "Set DTR before"},
      {d.CBSetRTS, {2, 32, 0, 17}, "Set RTS before"},
      {d.CBClearDTR, {2, 49, 0, 17}, "Clear DTR after"},
      {d.CBClearRTS, {2, 66, 0, 17}, "Clear RTS after"},
      {d.CBSetPrio, {2, 83, 0, 17}, "SetPriority TC"},
      {d.CBWaitTXEmpty, {2, 100, 0, 17}, "Wait TX Empty"},
      {d.CBWaitSame, {2, 117, 0, 17}, "Wait send chars"},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.control->objectName().toStdString());
    QRect expected = p.rect;
    // contentsRect leaves out the parent's frame. With Panel1 138 wide and 8 pixels of frame,
    // ParamPort and GroupBox1 are 130 wide; the group box takes 4 more, so its check boxes are
    // 126.
    if (expected.width() == 0) expected.setWidth(p.control->parentWidget()->contentsRect().width());
    EXPECT_EQ(p.control->geometry(), expected);
    QString caption;
    // The caption sits in a different property for each kind of control. Check boxes take the
    // button branch; a control that fits none keeps an empty caption and fails the comparison.
    if (auto* param = qobject_cast<TkParam*>(p.control))
      caption = QString::fromStdString(param->Caption());
    else if (auto* box = qobject_cast<QGroupBox*>(p.control))
      caption = box->title();
    else if (auto* button = qobject_cast<QAbstractButton*>(p.control))
      caption = button->text();
    EXPECT_EQ(caption, p.caption);
    if (auto* box = qobject_cast<TkCheckBox*>(p.control)) {
      EXPECT_EQ(box->State(), cbUnchecked);
      // Check boxes save themselves at each change, while the two number fields below have
      // AutoSave off. The test of the links' own sections shows the effect: a click is in the INI
      // file at once, a port set by code only when the link is destroyed.
      EXPECT_TRUE(box->Ini()->AutoSave());
      EXPECT_EQ(box->layoutDirection(), Qt::RightToLeft) << "caption left of the box";
    }
  }
  EXPECT_EQ(d.GroupBox1->width() - d.CBSetDTR->width(), 4);
  EXPECT_EQ(d.Panel1->width() - d.ParamPort->width(), 8);
  for (TkParam* param : {d.ParamPort, d.ParamBaud}) {
    EXPECT_EQ(param->LabelWidth(), 50);
    EXPECT_EQ(param->MinValue, 0);
    EXPECT_FALSE(param->Ini()->AutoSave());
    EXPECT_EQ(param->Ini()->GenName(), "Param");
  }
  // Nothing was stored beforehand, so 3 and 9600 are the defaults of a first link.
  EXPECT_EQ(d.ParamPort->Value(), 3);
  EXPECT_EQ(d.ParamPort->MaxValue, 100000);
  EXPECT_EQ(d.ParamBaud->Value(), 9600);
  EXPECT_EQ(d.ParamBaud->MaxValue, 12000000) << "every common fast rate can be entered";
  EXPECT_TRUE(d.ButtonOK->isDefault());
  d.show();
  EXPECT_EQ(d.focusWidget(), d.ButtonOK) << "the active control";

  // Tab order: Panel1's controls, then those of GroupBox1, then the line
  // pane's; Tab visits those that take the focus, round and round.
  const std::vector<QWidget*> order{d.ButtonCancel,    d.ButtonOK,    d.CBSetDTR,
                                    d.CBClearDTR,      d.CBSetPrio,   d.CBWaitTXEmpty,
                                    d.CBWaitSame,      d.CBSetRTS,    d.CBClearRTS,
                                    d.ListDevices,     d.EditAddress, d.EditAddress->lineEdit(),
                                    d.ButtonUseDevice, d.CBLineDTR,   d.CBLineRTS,
                                    d.CBKernelRS485,   d.CBRtsOnSend, d.CBRtsAfterSend};
  std::vector<QWidget*> chain;
  QWidget* w = d.ButtonCancel;
  // The focus chain is a ring that also holds widgets Tab skips, so the walk filters them out. It
  // tests at the end because it starts on the widget it stops at. The size bound ends it at 19
  // entries, one more than expected, which is enough for the comparison to fail.
  do {
    if (w->focusPolicy() & Qt::TabFocus) chain.push_back(w);
    w = w->nextInFocusChain();
  } while (w != d.ButtonCancel && chain.size() <= order.size());
  // The order is not the one on screen: Set RTS and Clear RTS come after the other check boxes of
  // the group, though they stand second and fourth. The port and baud fields are not in it, as Tab
  // does not stop there.
  EXPECT_EQ(chain, order);
}

// Whether each part of the line pane shows whole: inside its parent, and as
// large as its text needs; false with the first that does not.
bool LinePaneShowsWhole(const TCom485& d, std::string& cut) {
  // findChildren goes down through all levels, so it also returns the inner widgets of the list
  // and the combo box, which are skipped below.
  for (QWidget* part : d.PanelLine->findChildren<QWidget*>()) {
    // isVisibleTo asks whether a part would show along with the dialog, so deliberately hidden
    // parts are not counted as cut off.
    if (!part->isVisibleTo(const_cast<TCom485*>(&d)) || !part->parentWidget()) continue;
    // Two levels are tested because a scroll area's viewport is its child, and what lies in the
    // viewport is one level deeper.
    if (qobject_cast<QAbstractScrollArea*>(part->parentWidget()) ||
        qobject_cast<QAbstractScrollArea*>(part->parentWidget()->parentWidget()) ||
        qobject_cast<QComboBox*>(part->parentWidget()))
      continue;  // the list's and the address box's own parts
    QSize needs = part->minimumSizeHint();
    // A label on one line is measured by the width of its full text instead of its own minimum, so
    // a label that accepts less room than its text still counts as cut. Wrapping labels keep their
    // hint, as they can grow in height.
    if (auto* label = qobject_cast<QLabel*>(part); label && !label->wordWrap())
      needs.setWidth(label->fontMetrics().horizontalAdvance(label->text()));
    // A widget's geometry is in its parent's coordinates, so it is compared with the parent's
    // rect, which starts at 0, 0.
    const bool inside = part->parentWidget()->rect().contains(part->geometry());
    if (!inside || part->width() < needs.width() || part->height() < needs.height()) {
      cut = part->objectName().toStdString() + " of " +
            part->parentWidget()->objectName().toStdString();
      return false;
    }
  }
  return true;
}

TEST_F(LinkDialog, TheLinePaneShowsEachPartWholeAndItsListGrowsWithTheDialog) {
  const std::string longPath = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K5ZQ9-if00-port0";
  // Mapped before the link is created, so that the device label has this long text when the dialog
  // is first laid out.
  MapPort(3, longPath);
  TCom485& d = *NewLink();
  d.show();
  // Sizes are measured only once the window is exposed, when the layout has been applied.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  std::string cut;
  EXPECT_TRUE(LinePaneShowsWhole(d, cut)) << cut;
  EXPECT_TRUE(d.LabelDevice->text().endsWith(QString::fromStdString(longPath)));
  EXPECT_EQ(d.Panel1->width(), 138) << "the Part's panel keeps its size";

  const QSize list = d.ListDevices->size();
  d.resize(d.width() + 100, d.height() + 80);
  // The list alone takes up the whole growth, 100 by 80 pixels. The check waits because the new
  // layout may come with a later event.
  EXPECT_TRUE(QTest::qWaitFor([&] { return d.ListDevices->size() == list + QSize(100, 80); }, 2000))
      << d.ListDevices->width() << "x" << d.ListDevices->height();
  EXPECT_EQ(d.Panel1->width(), 138);
  EXPECT_EQ(d.ButtonOK->geometry(), QRect(72, 184, 49, 25));
}

TEST_F(LinkDialog, OkReopensAndHidesCancelAndCloseBoxOnlyHide) {
  Record();
  TCom485& d = *NewLink();
  // The port is open before the first case, so a reopening shows up as "close" followed by the
  // open sequence, and a plain hide as no calls.
  ASSERT_TRUE(d.OpenPort());
  // The key presses go to the dialog and not to a button: Enter has to reach OK as the default
  // button, Escape has to act as Cancel.
  struct Case {
    const char* name;
    std::function<void()> act;
    Strings calls;
  } const cases[] = {
      {"OK",
       [&] { QTest::mouseClick(d.ButtonOK, Qt::LeftButton); },
       {"close", "open " + pty3.path(), "timeouts 100 20 500 20 500", "get line",
        "set line 9600 8N1"}},
      {"Enter",
       [&] { QTest::keyClick(&d, Qt::Key_Return); },
       {"close", "open " + pty3.path(), "timeouts 100 20 500 20 500", "get line",
        "set line 9600 8N1"}},
      {"Cancel", [&] { QTest::mouseClick(d.ButtonCancel, Qt::LeftButton); }, {}},
      {"Escape", [&] { QTest::keyClick(&d, Qt::Key_Escape); }, {}},
      {"close box", [&] { d.close(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each act hides the dialog, so it is shown anew for every case. The log is cleared after
    // that, leaving only the calls of the act itself.
    d.show();
    calls_.clear();
    c.act();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(calls_, c.calls);
    // Holds after all five: OK ends with the port open again, the other ways never close it.
    EXPECT_TRUE(d.Opened());
  }
}

// An accepted number is stored at once and takes effect at OK; Cancel keeps
// it without reopening.
TEST_F(LinkDialog, PortTypedOnTheKeypadIsStoredAtOnceAndOpenedAtOk) {
  Record();
  TCom485& d = *NewLink();
  ASSERT_TRUE(d.OpenPort());
  d.show();
  calls_.clear();
  // The answer must be set up before the click: the keypad's question is asked and answered inside
  // mouseClick, and the port is checked right after it. The "\r" accepts the number.
  AnswerNextQuestionWith("4\r");
  QTest::mouseClick(d.ParamPort->ValueDisplay(), Qt::LeftButton);
  EXPECT_EQ(d.Port(), 4);
  EXPECT_EQ(ReadIni("Com485-Params", "Port"), "4");
  QTest::mouseClick(d.ButtonCancel, Qt::LeftButton);
  EXPECT_TRUE(calls_.empty()) << "the open port is kept";
  // Reports carry the port number as set, not the one that is open: the prefix already says 4
  // while the link still has the device of port 3.
  d.ReportError("x");
  EXPECT_EQ(errors_, Strings{"Com485-4:x"});

  d.show();
  QTest::mouseClick(d.ButtonOK, Qt::LeftButton);
  // Only now is the old device closed and the one mapped to port 4 opened, with the same steps as
  // any open.
  EXPECT_EQ(calls_, (Strings{"close", "open " + pty4.path(), "timeouts 100 20 500 20 500",
                             "get line", "set line 9600 8N1"}));

  AnswerNextQuestion([](TFormNumerot& f) {
    EXPECT_EQ(f.LabelPrompt->text(), "Baud");
    // The keypad shows the field's MaxValue, 12000000, with separators. The checks run inside the
    // question, before the keys end it.
    EXPECT_EQ(f.ErrorOver->text(), "12,000,000");
    TypeKeys(f, "115200\r");
  });
  QTest::mouseClick(d.ParamBaud->ValueDisplay(), Qt::LeftButton);
  // The new rate is set and stored as soon as it is accepted, just as the port number was.
  EXPECT_EQ(d.Baud(), 115200);
  EXPECT_EQ(ReadIni("Com485-Params", "Baud"), "115200");
}

TEST_F(LinkDialog, EachLinkKeepsItsSettingsInItsOwnSection) {
  TCom485& first = *NewLink();
  TCom485& second = *NewLink();
  // A second link alive at the same time gets the suffix _1, and its INI section is named after
  // it.
  EXPECT_EQ(second.Name(), "Com485_1");
  second.SetPort(4);
  second.CBSetDTR->click();
  EXPECT_EQ(ReadIni("Com485_1-Params", "CBSetDTR"), "1") << "stored at the click";
  EXPECT_EQ(ReadIni("Com485_1-Params", "Port"), "<absent>") << "stored when the link goes";
  EXPECT_FALSE(first.CBSetDTR->Checked());
  // Destroying the links writes port and baud for both, even where they are unchanged. The first
  // link's CBSetDTR stays absent, because a check box is stored only when it changes.
  DestroyLinks();

  const struct {
    const char* section;
    const char* key;
    const char* value;
  } entries[] = {
      {"Com485-Params", "Port", "3"},
      {"Com485-Params", "Baud", "9600"},
      {"Com485-Params", "CBSetDTR", "<absent>"},
      {"Com485_1-Params", "Port", "4"},
      {"Com485_1-Params", "Baud", "9600"},
      {"Com485_1-Params", "CBSetDTR", "1"},
  };
  for (const auto& e : entries)
    EXPECT_EQ(ReadIni(e.section, e.key), e.value) << e.section << " " << e.key;

  // The names are free again after DestroyLinks and are given in order of creation, so the first
  // new link reads Com485-Params and the second Com485_1-Params. Creating them in another order
  // would swap their settings.
  TCom485& firstAgain = *NewLink();
  TCom485& secondAgain = *NewLink();
  EXPECT_EQ(firstAgain.Port(), 3);
  EXPECT_EQ(secondAgain.Port(), 4);
  EXPECT_FALSE(firstAgain.CBSetDTR->Checked());
  EXPECT_TRUE(secondAgain.CBSetDTR->Checked());
}

TEST_F(LinkDialog, StoredValuesAreReadBack) {
  // The entries must be written before NewLink, since the link reads them while it is created. A
  // number may hold thousands separators: "19,200" is read as 19200.
  WriteIni("Com485-Params", "Baud", "19,200");
  WriteIni("Com485-Params", "Port", "4");
  // A check box is stored as its state number: 2 is grayed, 1 checked. CBSetDTR has no entry and
  // so keeps its default, unchecked.
  WriteIni("Com485-Params", "CBSetRTS", "2");
  WriteIni("Com485-Params", "CBWaitSame", "1");
  TCom485& d = *NewLink();
  EXPECT_EQ(d.Baud(), 19200);
  EXPECT_EQ(d.Port(), 4);
  EXPECT_EQ(d.CBSetRTS->State(), cbGrayed);
  EXPECT_EQ(d.CBWaitSame->State(), cbChecked);
  EXPECT_EQ(d.CBSetDTR->State(), cbUnchecked);
}

}  // namespace
