/*
 * Builds small forms, controls and message boxes in code and checks what they did through a log of
 * strings, the recorded boxes and widget geometry. TTestForm creates TProbe components inside
 * InitForm, and the probes write to the test's log when they are loaded and freed, so the order of
 * entries shows the order of construction and destruction. Where a handler is meant to throw, a
 * ScriptedMessageBoxes object is created before the form, so that even errors raised during
 * construction are recorded there.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include "platform/forms/align.h"
#include "platform/forms/checkbox.h"
#include "platform/forms/form.h"
#include "platform/forms/screen.h"
#include "platform/forms/scriptedmessages.h"

namespace {

using Log = std::vector<std::string>;

// A non-visual component that logs its Loaded step and the states it saw.
class TProbe : public TComponentOf<QObject> {
 public:
  TProbe(TComponent* owner, Log& log) : TComponentOf<QObject>(owner), log_(log) {}
  // Runs before the base destructor, so Name() still gives the component's name.
  ~TProbe() override { log_.push_back("free " + Name()); }
  void Loaded() override {
    // The base step comes first: the tests expect entries without " loading", so the loading state
    // must be over when the entry is written.
    TComponentOf<QObject>::Loaded();
    log_.push_back("Loaded " + Name() + (Loading() ? " loading" : ""));
    // Thrown after the entry is logged, so the log shows the failing component as well.
    if (Name() == "Bad") throw std::runtime_error("bad load");
  }

 private:
  // A reference, written to even while the probe is destroyed: the log must be declared before the
  // form that owns the probes.
  Log& log_;
};

// A form whose resource makes the controls named in its table.
class TTestForm : public TForm {
 public:
  TTestForm(Log& log, std::vector<std::string> names, TComponent* owner = nullptr) : TForm(owner) {
    // Set before InitForm, because InitForm itself calls the handler; set afterwards, it would
    // miss the event.
    OnCreate = [&log, this](QObject* sender) {
      log.push_back("create " + Name() + (sender == this ? "" : " wrong sender"));
    };
    // The callback takes the constructor's parameters by reference, which works because InitForm
    // runs it before it returns.
    InitForm("Form1", [&] {
      log.push_back(std::string("resource") + (Loading() ? " loading" : ""));
      for (const auto& n : names) {
        auto* p = new TProbe(this, log);
        p->SetName(n);
        if (!p->Loading()) log.push_back(n + " not loading");
      }
    });
  }
};

TEST(Form, BuildsInResourceOrderThenLoadedThenCreate) {
  ScriptedMessageBoxes boxes;
  Log log;
  {
    TTestForm form(log, {"A", "Bad", "C"});
    auto* late = new TProbe(&form, log);  // made by code: never loading
    late->SetName("Late");
    EXPECT_FALSE(late->Loading());
    // Late has no entry: Loaded is called for what the resource callback made, not for components
    // added afterwards.
    EXPECT_EQ(log, (Log{"resource loading", "Loaded A", "Loaded Bad", "Loaded C", "create Form1"}));
    EXPECT_EQ(boxes.Texts(), Log{"bad load"}) << "an error in Loaded is reported; building goes on";
    EXPECT_EQ(boxes.Shown().at(0).type, mtError);
    EXPECT_FALSE(form.Loading());
    EXPECT_EQ(form.FindComponent("c"), form.Components().at(2));
    log.clear();
  }
  // Owned components are freed in the reverse order of their creation, the one made by code first.
  EXPECT_EQ(log, (Log{"free Late", "free C", "free Bad", "free A"}));
}

TEST(Form, SecondInstancesTakeTheSmallestFreeNumber) {
  Log log;
  auto first = std::make_unique<TTestForm>(log, Log{});
  auto second = std::make_unique<TTestForm>(log, Log{});
  auto third = std::make_unique<TTestForm>(log, Log{});
  EXPECT_EQ(first->Name(), "Form1");
  EXPECT_EQ(second->Name(), "Form1_1");
  EXPECT_EQ(third->Name(), "Form1_2");
  second.reset();
  // With Form1 and Form1_2 alive, 1 is the smallest free number. The temporary form dies at the
  // end of the statement and gives the name back.
  EXPECT_EQ(TTestForm(log, {}).Name(), "Form1_1");
  first->SetName("FORM1_1");  // names compare without regard to case
  EXPECT_EQ(TTestForm(log, {}).Name(), "Form1");
  // The third form holds Form1_2, so the suffix is added to the whole requested name; its own
  // number is not counted on to 3.
  EXPECT_EQ(TForm::UniqueName("form1_2"), "form1_2_1");
}

TEST(Form, OuterBoundsMoveAndSizeAtOnce) {
  Log log;
  TTestForm form(log, {});
  form.SetLeft(315);
  form.SetTop(161);
  form.SetWidth(469);
  form.SetHeight(379);
  EXPECT_EQ((std::vector<int>{form.Left(), form.Top(), form.Width(), form.Height()}),
            (std::vector<int>{315, 161, 469, 379}));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Negative positions are kept as given, and a shown form reports its new bounds without waiting
  // for events. Top and height must not change along with left and width.
  form.SetLeft(-8);
  form.SetWidth(200);
  EXPECT_EQ((std::vector<int>{form.Left(), form.Top(), form.Width(), form.Height()}),
            (std::vector<int>{-8, 161, 200, 379}));
}

TEST(Form, OwnedFormIsAWindowOfItsOwnAndGoesWithIt) {
  Log log;
  auto owner = std::make_unique<TTestForm>(log, Log{});
  auto* owned = new TTestForm(log, {"X"}, owner.get());
  EXPECT_TRUE(owned->isWindow());
  EXPECT_EQ(owned->Owner(), owner.get());
  EXPECT_EQ(owned->Name(), "Form1_1");
  // Drops the entries made during construction, so that only those of the destruction are
  // compared.
  log.clear();
  owner.reset();
  EXPECT_EQ(log, Log{"free X"});
  // Counts the forms of the whole program, so a form left alive by an earlier test would fail this
  // one too.
  EXPECT_EQ(TForm::Forms().size(), 0u);
}

TEST(Form, ErrorInCreateHandlerIsReported) {
  ScriptedMessageBoxes boxes;
  struct TThrowing : TForm {
    TThrowing() {
      OnCreate = [](QObject*) { throw std::runtime_error("no create"); };
      InitForm("Thrower", [] {});
    }
  } form;
  EXPECT_EQ(boxes.Texts(), Log{"no create"});
}

TEST(Component, QtChildFreedByItsParentLeavesItsOwner) {
  Log log;
  TTestForm form(log, {});
  auto* panel = new TComponentOf<QWidget>(&form);
  // The box has two ties: the form is its owner, the panel its Qt parent. Either one may free it.
  auto* box = new TCheckBox(&form, panel);
  EXPECT_EQ(box->parentWidget(), panel);
  EXPECT_EQ(panel->parentWidget(), &form);
  EXPECT_EQ(box->ClassName(), "TCheckBox");
  delete panel;  // frees box as its Qt child
  // Both the panel and the box must have left the list, or the form's destructor would reach freed
  // objects.
  EXPECT_TRUE(form.Components().empty());
}

TEST(CheckBox, StateChangeCallsClickOnce) {
  Log log;
  TTestForm form(log, {});
  auto* box = new TCheckBox(&form);
  int clicks = 0;
  box->OnClick = [&](QObject* sender) {
    EXPECT_EQ(sender, box);
    ++clicks;
  };
  // The box starts unchecked, so this is a change and counts; the repeated call is none. The two
  // further changes below bring the count to 3.
  box->SetState(cbGrayed);
  box->SetState(cbGrayed);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(box->State(), cbGrayed);
  box->SetState(cbChecked);
  box->SetState(cbUnchecked);
  EXPECT_EQ(clicks, 3);
}

TEST(CheckBox, UserClickTogglesAndReportsItsError) {
  ScriptedMessageBoxes boxes;
  Log log;
  TTestForm form(log, {});
  auto* box = new TCheckBox(&form);
  box->SetCaption("Box");
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  box->OnClick = [](QObject*) { throw std::runtime_error("Unable to write to x.ini"); };
  const struct {
    TCheckBoxState from, to;
  } cases[] = {{cbUnchecked, cbChecked}, {cbChecked, cbUnchecked}, {cbGrayed, cbChecked}};
  for (const auto& c : cases) {
    // Sets the starting state through Qt's own call, which must not report a click: the grayed
    // start is a real change, yet three mouse clicks give exactly three errors.
    box->setCheckState(c.from == cbGrayed ? Qt::PartiallyChecked
                                          : (c.from == cbChecked ? Qt::Checked : Qt::Unchecked));
    QTest::mouseClick(box, Qt::LeftButton);
    // The new state stays although the handler threw.
    EXPECT_EQ(box->State(), c.to) << c.from;
  }
  EXPECT_EQ(boxes.Texts(), Log(3, "Unable to write to x.ini"));
}

TEST(CheckBox, CaptionFollowsTheNameItShowsOutsideLoading) {
  Log log;
  TTestForm form(log, {});
  auto* box = new TCheckBox(&form);
  box->SetName("CheckBox1");
  EXPECT_EQ(box->Caption(), "CheckBox1");
  box->SetName("CheckBox2");
  EXPECT_EQ(box->Caption(), "CheckBox2");
  // From here the caption differs from the name, so later renames leave it alone. Before, it
  // equalled the old name and followed.
  box->SetCaption("Mine");
  box->SetName("CheckBox3");
  EXPECT_EQ(box->Caption(), "Mine");

  struct TReading : TForm {
    TCheckBox* box = nullptr;
    TReading() {
      InitForm("Reading", [this] {
        box = new TCheckBox(this);
        box->SetName("CBSetDTR");
      });
    }
  } reading;
  EXPECT_EQ(reading.box->Caption(), "") << "while the resource is read the caption stays";
}

TEST(Dialogs, ScriptedBoxesAnswerAndRecord) {
  ScriptedMessageBoxes boxes;
  // Answers are used up in the order they are given: the first question gets Retry, the second
  // Abort.
  boxes.Answer(mrRetry);
  boxes.Answer(mrAbort);
  EXPECT_EQ(MessageDlg("Port 3?", mtWarning, {mbAbort, mbRetry}), mrRetry);
  EXPECT_EQ(MessageDlg("Port 3?", mtWarning, {mbAbort, mbRetry}), mrAbort);
  ShowMessage("Hello");
  // Something thrown that is no std::exception has no message of its own and is shown as "Unknown
  // error".
  Guarded([] { throw 42; });
  EXPECT_NONFATAL_FAILURE(MessageDlg("unscripted", mtConfirmation, {mbYes, mbNo}), "unscripted");
  // Stops the test on a wrong count, because the indexes below would run past the end.
  ASSERT_EQ(boxes.Shown().size(), 5u);
  EXPECT_EQ(boxes.Shown()[1].buttons, (TMsgDlgButtons{mbAbort, mbRetry}));
  EXPECT_EQ(boxes.Shown()[2].type, mtCustom);
  EXPECT_EQ(boxes.Shown()[3].type, mtError);
  EXPECT_EQ(boxes.Texts(), (Log{"Port 3?", "Port 3?", "Hello", "Unknown error", "unscripted"}));
}

TEST(Dialogs, SignalHandlerErrorsGoToTheReport) {
  ScriptedMessageBoxes boxes;
  QObject sender;
  BindEvent(&sender, &QObject::objectNameChanged, [] { throw std::out_of_range("range"); });
  // Qt emits the signal inside this call and only when the name changes, so the box is recorded
  // before the check.
  sender.setObjectName("x");
  EXPECT_EQ(boxes.Texts(), Log{"range"});
}

// A form with OK (result mrOk) and Cancel (the cancel button, mrCancel).
struct TOkCancel : TForm {
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  TOkCancel() {
    InitForm("Dialog", [this] {
      ok = new TComponentOf<QPushButton>(this);
      cancel = new TComponentOf<QPushButton>(this);
      BindModalResult(ok, mrOk);
      BindModalResult(cancel, mrCancel);
      SetCancelButton(cancel);
    });
  }
};

TEST(Form, ShowModalEndsWithTheModalResult) {
  TOkCancel form;
  int shows = 0;
  form.OnShow = [&](QObject*) { ++shows; };
  const std::vector<std::function<void()>> ends = {
      [&] { form.ok->click(); },
      [&] { form.close(); },
      [&] { QTest::keyClick(&form, Qt::Key_Escape); },
      [&] { form.SetModalResult(mrRetry); },
  };
  const int expected[] = {mrOk, mrCancel, mrCancel, mrRetry};
  for (size_t i = 0; i < ends.size(); ++i) {
    // ShowModal blocks, so the ending is queued first and runs once the modal loop handles events.
    // The same form serves all four rounds, so a result left from one must not end the next.
    QTimer::singleShot(0, &form, ends[i]);
    EXPECT_EQ(form.ShowModal(), expected[i]) << i;
    EXPECT_FALSE(form.isVisible());
  }
  EXPECT_EQ(shows, 4);
}

TEST(Form, EscapeWithoutCancelButtonKeepsTheFormShown) {
  Log log;
  TTestForm form(log, {});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());
  form.close();  // the close box hides
  EXPECT_FALSE(form.isVisible());
}

TEST(Align, EdgesThenClientInTheOrderOfTheirTops) {
  QWidget parent;
  parent.resize(200, 100);
  auto child = [&](int x, int y, int w, int h, TAlign align) {
    auto* c = new QWidget(&parent);
    // The geometry must be set before the alignment, which takes the thickness of an edge control
    // from its size and the order from its top.
    c->setGeometry(x, y, w, h);
    SetAlign(c, align);
    return c;
  };
  QWidget *first, *second, *client, *left, *bottom, *right, *free;
  {
    // Without the deferral each SetAlign would lay out at once, before the other children exist.
    // It must end before AlignTree.
    AlignDeferral deferral;  // as while a resource is read
    second = child(0, 50, 10, 20, alTop);
    first = child(0, 5, 10, 10, alTop);
    client = child(0, 0, 1, 1, alClient);
    left = child(0, 0, 30, 1, alLeft);
    bottom = child(0, 0, 1, 5, alBottom);
    right = child(0, 0, 40, 1, alRight);
    free = child(7, 8, 9, 10, alNone);
  }
  AlignTree(&parent);
  using R = QRect;
  // Tops are placed by their old y, 5 before 50, not by creation. They use 10 + 20 = 30 rows and
  // the bottom 5, which leaves 65 for left, right and client; the client's width is 200 - 30 - 40
  // = 130.
  EXPECT_EQ(first->geometry(), R(0, 0, 200, 10));
  EXPECT_EQ(second->geometry(), R(0, 10, 200, 20));
  EXPECT_EQ(bottom->geometry(), R(0, 95, 200, 5));
  EXPECT_EQ(left->geometry(), R(0, 30, 30, 65));
  EXPECT_EQ(right->geometry(), R(160, 30, 40, 65));
  EXPECT_EQ(client->geometry(), R(30, 30, 130, 65));
  EXPECT_EQ(free->geometry(), R(7, 8, 9, 10));

  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  first->resize(200, 40);  // as a splitter drag does
  parent.resize(300, 100);
  EXPECT_EQ(second->geometry(), R(0, 40, 300, 20));
  // The tops now take 40 + 20 = 60 rows, leaving 100 - 60 - 5 = 35. Hiding second gives its 20
  // back to the client.
  EXPECT_EQ(client->geometry(), R(30, 60, 230, 35));
  second->hide();
  EXPECT_EQ(client->geometry(), R(30, 40, 230, 55));
  SetAlign(free, alTop);  // outside a resource: at once
  EXPECT_EQ(free->geometry(), R(0, 40, 300, 10));
}

TEST(Align, NestedControlsFollowTheirParentBeforeShowing) {
  struct TNested : TForm {
    QWidget *panel = nullptr, *inner = nullptr;
    TNested() {
      InitForm("Nested", [this] {
        resize(100, 80);
        panel = new TComponentOf<QWidget>(this);
        inner = new TComponentOf<QWidget>(this, panel);
        // Inner is aligned while the panel does not have its final size yet, so it has to be laid
        // out again after the panel fills the form.
        SetAlign(inner, alClient);
        SetAlign(panel, alClient);
      });
    }
  } form;
  EXPECT_EQ(form.inner->geometry(), QRect(0, 0, 100, 80));
}

TEST(Screen, SizeCanBeScripted) {
  // Read before the override, so the last check can tell that leaving the scope brings the real
  // size back.
  const int realWidth = ScreenWidth();
  {
    ScriptedScreenSize screen(1920, 1080);
    EXPECT_EQ(ScreenWidth(), 1920);
    EXPECT_EQ(ScreenHeight(), 1080);
  }
  EXPECT_EQ(ScreenWidth(), realWidth);
  EXPECT_GT(realWidth, 0);
}

}  // namespace
