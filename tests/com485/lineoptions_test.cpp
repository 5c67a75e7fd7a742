// The line beyond the transmit sequence: modem lines set by hand, the
// driver's RS-485 mode, the device list and a device that goes away and
// comes back. A pty has neither modem lines nor the RS-485 mode: their
// refusals are shown on real ptys, what a device that has them is asked
// through the recording stand-in (which only logs DTR and RTS, and answers
// the RS-485 mode as the test says).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>

#include "KParam/tkparam.h"
#include "busprocess.h"
#include "linkfixture.h"
#include "platform/forms/checkbox.h"
#include "platform/forms/controls.h"
#include "platform/forms/filename.h"

namespace {

using Strings = std::vector<std::string>;

// The calls that touch DTR, RTS or the RS-485 mode.
Strings LineCalls(const CallLog& calls) {
  Strings lines;
  for (const std::string& call : calls)
    if (call.rfind("DTR", 0) == 0 || call.rfind("RTS", 0) == 0 || call.rfind("rs485", 0) == 0)
      lines.push_back(call);
  return lines;
}

class LineOptions : public LinkOnPtys {};

TEST_F(LineOptions, StoredLinesAreRaisedAfterOpenAndTogglesActAtOnce) {
  Record();
  TCom485& link = *NewLink();
  ASSERT_TRUE(link.OpenPort());
  EXPECT_EQ(LineCalls(calls_), Strings{}) << "by default the open's low lines stay";

  WriteIni("Com485-Params", "LineRTS", "1");
  ClearRecords();
  ASSERT_TRUE(link.OpenPort());
  EXPECT_EQ(calls_.back(), "RTS high") << "after the open's settings";
  EXPECT_TRUE(link.LineHigh(ModemLine::Rts));
  EXPECT_TRUE(link.CBLineRTS->Checked());

  ClearRecords();
  link.CBLineDTR->click();
  EXPECT_EQ(calls_, Strings{"DTR high"});
  EXPECT_EQ(ReadIni("Com485-Params", "LineDTR"), "1");
  link.CBLineDTR->click();
  EXPECT_EQ(calls_, (Strings{"DTR high", "DTR low"}));
  EXPECT_EQ(ReadIni("Com485-Params", "LineDTR"), "0");

  // A send that drops RTS shows it low; the wish stays stored.
  link.CBClearRTS->SetState(cbChecked);
  EXPECT_TRUE(link.Send("x"));
  EXPECT_FALSE(link.CBLineRTS->Checked());
  EXPECT_EQ(ReadIni("Com485-Params", "LineRTS"), "1");
  EXPECT_EQ(link.LabelLines->text(), "");
}

TEST_F(LineOptions, TogglesOnADeviceWithoutModemLinesSayNotSupported) {
  TCom485& link = *NewLink();
  ASSERT_TRUE(link.OpenPort());
  link.CBLineDTR->click();
  EXPECT_EQ(link.LabelLines->text(), "not supported by this device");
  EXPECT_FALSE(link.CBLineDTR->Checked()) << "shows the line as it is";
  EXPECT_EQ(ReadIni("Com485-Params", "LineDTR"), "1") << "the wish is kept for another device";
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(LineOptions, KernelRs485OnAPtyIsRefusedOnceAndTheLinkSwitchesRtsItself) {
  Record();  // the mode goes to the real pty, which refuses it
  TCom485& link = *NewLink();
  for (TkCheckBox* box : {link.CBKernelRS485, link.CBSetRTS, link.CBClearRTS})
    box->SetState(cbChecked);
  boxes.Answer(mrOk);
  ASSERT_TRUE(link.OpenPort());
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_NE(boxes.Texts()[0].find("Kernel RS-485 mode is not available on COM3"),
            std::string::npos);
  EXPECT_NE(boxes.Texts()[0].find("Inappropriate ioctl for device"), std::string::npos)
      << boxes.Texts()[0];
  EXPECT_FALSE(link.KernelDrivesRts());
  EXPECT_EQ(link.LabelKernel->text(), "Unavailable here: the link switches RTS itself.");
  ASSERT_TRUE(link.OpenPort());
  EXPECT_EQ(boxes.Shown().size(), 1u) << "told once";

  ClearRecords();
  EXPECT_TRUE(link.Send("x"));
  EXPECT_EQ(LineCalls(calls_), (Strings{"RTS high", "RTS low"}));
}

TEST_F(LineOptions, KernelRs485TakenSkipsTheRtsStepsOnlyAndOffLeavesTheDriverAlone) {
  Record();
  TCom485& link = *NewLink();
  ASSERT_TRUE(link.OpenPort());
  EXPECT_EQ(LineCalls(calls_), Strings{}) << "off: the driver's mode is not touched";

  link.CBKernelRS485->SetState(cbChecked);
  link.CBRtsOnSend->SetState(cbUnchecked);
  link.CBRtsAfterSend->SetState(cbChecked);
  link.ParamRS485Before->SetValue(2);
  link.ParamRS485After->SetValue(3);
  for (TkCheckBox* box : {link.CBSetDTR, link.CBSetRTS, link.CBClearDTR, link.CBClearRTS})
    box->SetState(cbChecked);
  recorded_->Rs485Answer = SerialStatus{};
  ClearRecords();
  ASSERT_TRUE(link.OpenPort());
  EXPECT_EQ(LineCalls(calls_), Strings{"rs485 on rts-after-send before 2 after 3"});
  EXPECT_TRUE(link.KernelDrivesRts());
  EXPECT_FALSE(link.CBLineRTS->isEnabled());
  ClearRecords();
  EXPECT_TRUE(link.Send("x"));
  EXPECT_EQ(LineCalls(calls_), (Strings{"DTR high", "DTR low"}));

  // Off again: the link undoes its own switch once, then leaves the driver be.
  link.CBKernelRS485->SetState(cbUnchecked);
  ClearRecords();
  ASSERT_TRUE(link.OpenPort());
  EXPECT_EQ(LineCalls(calls_), Strings{"rs485 off"});
  ClearRecords();
  ASSERT_TRUE(link.OpenPort());
  EXPECT_EQ(LineCalls(calls_), Strings{});
  EXPECT_TRUE(boxes.Shown().empty());
}

// The bus's links are in a folder whose name has a blank and is not UTF-8
// ("caf\xE9" in Latin-1): the links are found, mapped and watched by their bytes.
// A device tree or an earlier program left the driver in RS-485 mode.
TEST_F(LineOptions, KernelRs485SetByTheSystemIsShownGrayedAndLeftAsItIs) {
  Record();
  TCom485& link = *NewLink();
  link.CBSetRTS->SetState(cbChecked);
  ASSERT_TRUE(link.OpenPort());
  recorded_->DriverRs485 = Rs485Mode{true, true, false, 0, 0};
  const std::string stored = ReadIni("Com485-Params", "CBKernelRS485");
  ClearRecords();
  ASSERT_TRUE(link.OpenPort());
  EXPECT_EQ(LineCalls(calls_), Strings{}) << "the driver's mode is not touched";
  EXPECT_TRUE(link.Rs485SetBySystem());
  EXPECT_EQ(link.CBKernelRS485->State(), cbGrayed);
  EXPECT_EQ(link.LabelKernel->text(), "On, set by the system: the driver switches RTS too.");
  EXPECT_EQ(link.CBKernelRS485->toolTip(), link.LabelKernel->text());
  EXPECT_EQ(ReadIni("Com485-Params", "CBKernelRS485"), stored) << "shown, not stored";
  ClearRecords();
  EXPECT_TRUE(link.Send("x"));
  EXPECT_EQ(LineCalls(calls_), Strings{"RTS high"}) << "the sequence stays as set";

  recorded_->DriverRs485 = Rs485Mode{};
  ASSERT_TRUE(link.OpenPort());
  EXPECT_FALSE(link.Rs485SetBySystem());
  EXPECT_EQ(link.CBKernelRS485->State(), cbUnchecked);
  EXPECT_EQ(link.LabelKernel->text(), "");
  EXPECT_TRUE(boxes.Shown().empty());
}

class LinkOnTheBus : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    const std::string folder = dir.path().toStdString() + "/bus caf\xE9";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(bus.Start(RS485BUS_PATH, {"--dir", folder, "--nodes", "3,4"}));
    MapPort(3, bus.Link(3));
  }
  QTemporaryDir dir;
  BusProcess bus;
  ScriptedMessageBoxes boxes;
};

TEST_F(LinkOnTheBus, UnpluggedDeviceClosesTheLinkAndItsReturnReopensItWithItsSettings) {
  Record();
  WriteIni("Com485-Params", "LineDTR", "1");
  TCom485& link = *NewLink();
  link.SetBaud(19200);
  int changes = 0;
  link.OnConnectionChange = [&](QObject*) { ++changes; };
  ASSERT_TRUE(link.OpenPort());

  ASSERT_EQ(bus.Command("unplug 3"), "unplugged 3");
  EXPECT_EQ(link.InCount(), 0);
  EXPECT_TRUE(link.Disconnected());
  EXPECT_FALSE(link.Opened());
  EXPECT_EQ(changes, 1);
  ASSERT_FALSE(errors_.empty());
  EXPECT_EQ(errors_.back().rfind("Com485-3:Disconnected: ", 0), 0u) << errors_.back();
  EXPECT_FALSE(link.Send("lost")) << "closed: nothing is sent";

  ClearRecords();
  ASSERT_EQ(bus.Command("plug 3").rfind("plugged 3 ", 0), 0u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return link.Opened(); }, 5000));
  EXPECT_FALSE(link.Disconnected());
  EXPECT_EQ(changes, 2);
  ASSERT_GE(calls_.size(), 4u);
  const Strings reopened(calls_.end() - 4, calls_.end());
  EXPECT_EQ(reopened[2], "set line 19200 8N1");
  EXPECT_EQ(reopened.back(), "DTR high");
  EXPECT_TRUE(boxes.Shown().empty());
  link.CBWaitSame->SetState(cbChecked);
  EXPECT_TRUE(link.Send("back"));
}

TEST_F(LinkOnTheBus, DeviceListShowsTheBusNodesAndUseMapsThePortInTheIni) {
  TCom485& link = *NewLink();
  link.show();
  QTreeWidgetItem* node4 = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        link.RefreshDevices();
        const auto found =
            link.ListDevices->findItems(FileNameToQString(bus.Link(4)), Qt::MatchExactly, 2);
        node4 = found.isEmpty() ? nullptr : found.front();
        return node4 != nullptr;
      },
      5000));
  EXPECT_EQ(node4->text(0), "ttyRS4");
  EXPECT_EQ(node4->text(1), "rs485bus node 4");
  link.ListDevices->setCurrentItem(node4);
  link.ButtonUseDevice->click();
  EXPECT_EQ(ReadIni("Ports", "3"), bus.Link(4));
  EXPECT_EQ(link.ButtonUseDevice->text(), "&Use for port 3");
}

}  // namespace
