/*
 * Checks how a check box loads its state from the INI file, stores changes and derives its
 * caption. Each dialog is built by the fixture's Dialog, which sets the INI name, section and
 * AutoSave before the state, as loading from a resource would. The tests put an entry in the file,
 * build a dialog so that the entry is loaded, and then compare the box's state, the file and the
 * number of OnClick calls. Those calls are counted in the fixture, so the count runs on over all
 * dialogs of a test.
 */
#include "KParam/kcheckbox.h"

#include <gtest/gtest.h>

#include <QTest>

#include "kinicomp/inifixture.h"
#include "platform/forms/scriptedmessages.h"

namespace {

class KCheckBoxTest : public IniFixture {
 protected:
  // The link settings dialog's CBSetDTR as its resource makes it: properties,
  // then the event binding, here counting the clicks.
  std::unique_ptr<TLambdaForm> Dialog(TCheckBoxState resourceState = cbUnchecked,
                                      const std::string& section = "") {
    // The arguments are captured by copy, since the form keeps no hold on Dialog's parameters; the
    // fixture itself is reached through this and must outlive the form.
    return std::make_unique<TLambdaForm>("Com485", [=, this](TLambdaForm* form) {
      auto* box = new TkCheckBox(form);
      box->SetName("CBSetDTR");
      box->SetCaption("Set DTR before");
      box->Ini()->SetIniName(Ini());
      box->Ini()->SetIniSection(section);
      box->Ini()->SetAutoSave(true);
      box->SetState(resourceState);  // loading: not stored
      box->OnClick = [this](QObject*) { ++clicks_; };
    });
  }
  // The cast relies on the check box being the first component the form owns.
  static TkCheckBox* Box(TForm* form) { return static_cast<TkCheckBox*>(form->Components()[0]); }

  int clicks_ = 0;
};

// Numbers out of range go to the nearest state, 7 to 2 and -3 to 0. Text that is no number counts
// as 0, "$1" is read as hexadecimal and a leading blank is accepted.
TEST_F(KCheckBoxTest, StoredTextsGiveClampedStates) {
  const struct {
    const char* stored;
    TCheckBoxState state;
  } cases[] = {{"1", cbChecked},    {"2", cbGrayed},    {"0", cbUnchecked}, {"7", cbGrayed},
               {"-3", cbUnchecked}, {"x", cbUnchecked}, {"$1", cbChecked},  {" 2", cbGrayed}};
  for (const auto& c : cases) {
    Write("Com485-Params", "CBSetDTR", c.stored);
    // The resource state is chosen to differ from the expected one, so a box that ignored the file
    // would fail.
    auto dialog = Dialog(cbChecked == c.state ? cbUnchecked : cbChecked);
    EXPECT_EQ(Box(dialog.get())->State(), c.state) << c.stored;
    EXPECT_EQ(Box(dialog.get())->AsString(), std::to_string(int(c.state))) << c.stored;
  }
}

TEST_F(KCheckBoxTest, AbsentOrEmptyEntryKeepsTheResourceState) {
  // The temporary dialog lives to the end of the full expression, so the box is still there when
  // its state is read.
  EXPECT_EQ(Box(Dialog(cbChecked).get())->State(), cbChecked);
  EXPECT_FALSE(Exists()) << "loading writes nothing";
  // An entry that is present but empty counts as absent, unlike "x" above, which gives unchecked.
  Write("Com485-Params", "CBSetDTR", "");
  EXPECT_EQ(Box(Dialog(cbGrayed).get())->State(), cbGrayed);
  EXPECT_EQ(clicks_, 0);
}

TEST_F(KCheckBoxTest, DifferentStoredStateIsWrittenBackOnceWhileLoading) {
  Write("Com485-Params", "CBSetDTR", "1");
  const std::string before = Content();
  Dialog(cbChecked);  // same state: no click, no write
  EXPECT_EQ(clicks_, 0);
  // 7 is clamped to 2, which differs from the resource's unchecked state: one OnClick, and the
  // file then holds "2" instead of "7".
  Write("Com485-Params", "CBSetDTR", "7");
  Dialog(cbUnchecked);
  EXPECT_EQ(clicks_, 1);
  EXPECT_EQ(Read("Com485-Params", "CBSetDTR"), "2") << "written back as its state";
  // "1" and "2" are equally long, so an equal size shows that the write replaced the entry and
  // added nothing.
  EXPECT_EQ(before.size(), Content().size());
}

TEST_F(KCheckBoxTest, ClickStoresAtOnceAndDestructionStoresNothing) {
  auto dialog = Dialog();
  TkCheckBox* box = Box(dialog.get());
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(Read("Com485-Params", "CBSetDTR"), "1");
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(Read("Com485-Params", "CBSetDTR"), "0");
  box->SetState(cbGrayed);  // a change by code is stored too
  EXPECT_EQ(Read("Com485-Params", "CBSetDTR"), "2");
  // The marker is written behind the box's back; a store during destruction would overwrite it.
  Write("Com485-Params", "CBSetDTR", "marker");
  dialog.reset();
  EXPECT_EQ(Read("Com485-Params", "CBSetDTR"), "marker");
  // Two mouse clicks and one SetState: a change by code calls OnClick as well.
  EXPECT_EQ(clicks_, 3);
}

TEST_F(KCheckBoxTest, SectionDashNeverTouchesTheFile) {
  auto dialog = Dialog(cbUnchecked, "-");
  // AutoSave is on, so with an ordinary section this change would have created the file.
  Box(dialog.get())->SetState(cbChecked);
  dialog.reset();
  EXPECT_FALSE(Exists());
}

TEST_F(KCheckBoxTest, SecondDialogInstanceStoresInItsOwnSection) {
  auto first = Dialog();
  // The first dialog must still exist here, since its name being taken is what makes the second
  // one Com485_1 and so gives it another section.
  auto second = Dialog();
  EXPECT_EQ(second->Name(), "Com485_1");
  Box(second.get())->SetState(cbChecked);
  EXPECT_EQ(Read("Com485_1-Params", "CBSetDTR"), "1");
  EXPECT_EQ(Read("Com485-Params", "CBSetDTR"), "<absent>");
}

TEST_F(KCheckBoxTest, FailedWriteOnAUserClickIsReportedAndTheStateKept) {
  ScriptedMessageBoxes boxes;
  auto dialog = Dialog();
  TkCheckBox* box = Box(dialog.get());
  // Changed only after the dialog is built, so that loading is over and the click is the first
  // write to fail.
  box->Ini()->SetIniName(Unwritable());
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(box->State(), cbChecked);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Unable to write to " + Unwritable()});
  EXPECT_THROW(box->SetState(cbUnchecked), IniWriteError) << "a change by code passes it on";
  // The state is set although SetState threw: the exception tells of the failed store, not of a
  // refused change.
  EXPECT_EQ(box->State(), cbUnchecked);
}

TEST(KCheckBoxCaption, FollowsTheRenameRule) {
  TLambdaForm form("Com485", [](TLambdaForm*) {});
  auto* box = new TkCheckBox(&form);
  EXPECT_EQ(box->ClassName(), "TkCheckBox");
  EXPECT_EQ(box->Ini()->GenName(), "kCheckBox");
  // The length of "kCheckBox" is cut from the name, which leaves "1".
  box->SetName("kCheckBox1");
  EXPECT_EQ(box->Caption(), "1");
  box->SetName("kCheckBoxSetDTR");
  EXPECT_EQ(box->Caption(), "SetDTR");
  box->SetName("kCheckBox1");
  box->SetCaption("1");
  box->SetName("CBSetDTR");
  EXPECT_EQ(box->Caption(), "1");
  box->SetCaption("Set DTR before");
  // A caption set by hand survives a later rename.
  box->SetName("CBSetRTS");
  EXPECT_EQ(box->Caption(), "Set DTR before");
  auto* second = new TkCheckBox(&form);
  second->SetName("kCheckBox2");
  EXPECT_EQ(second->Caption(), "2");
}

}  // namespace
