/*
 * Runs the numeric input dialog through whole questions, with a script in place of the user. Ask
 * stores the starting value, queues the script and calls AskNumber, which comes back only when the
 * dialog has closed, so a script has to end its question with Enter, Escape or another way out.
 * Scripts check the shown text, the limit indicators, the OK button and the live result while the
 * question is open; the test body then checks the answer. The questions share one form instance,
 * so several tests also check that nothing of one question is left for the next.
 */
#include "numerot/formnumerot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <limits>

#include "kComp/counter.h"
#include "numerot/keypadscript.h"
#include "platform/forms/scriptedmessages.h"
#include "platform/forms/spinbutton.h"
#include "support/separators.h"

namespace {

using Script = KeypadScript;

TFormNumerot& Form() {
  return TFormNumerot::Instance();
}

// The defaults make up the standard question: 3 with no decimals, between 1 and 99. Tests fill it
// by position, so {3, 2, 1, 99} means value 3, 2 decimals, limits 1 and 99; changing the member
// order would silently change those cases.
struct Question {
  double value = 3;
  int decimals = 0;
  double minimum = 1;
  double maximum = 99;
};

// Asks q through AskNumber with script playing the user; gives Ask's result
// and leaves the answer in value.
bool Ask(const Question& q, double& value, Script script) {
  value = q.value;
  // The script has to be queued before AskNumber, which does not return while the question is
  // open. The value is set first, so after a cancel it still holds the starting value and a test
  // can see that it was left alone.
  AnswerNextQuestion(std::move(script));
  return AskNumber("How much?", value, q.decimals, q.minimum, q.maximum);
}

void Press(TFormNumerot& f, Qt::Key key) {
  QTest::keyClick(KeypadKeyTarget(f), key);
}

std::string Shown(TFormNumerot& f) {
  return f.EditLuku->text().toStdString();
}

bool ShownSelected(TFormNumerot& f) {
  // An empty field has an empty selection, which would compare equal, so emptiness is ruled out
  // separately.
  return f.EditLuku->selectedText() == f.EditLuku->text() && !f.EditLuku->text().isEmpty();
}

class FormNumerotTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the separators are set before the test body
  // and released after it.
  SeparatorScope separators_{'.', ','};
};

TEST_F(FormNumerotTest, StartsWithTheStartingValueSelectedAndOkFocused) {
  double v;
  EXPECT_TRUE(Ask({}, v, [](TFormNumerot& f) {
    EXPECT_EQ(f.windowTitle(), "Input");
    EXPECT_EQ(f.LabelPrompt->text(), "How much?");
    EXPECT_EQ(f.CounterOrig->ValueDisplay()->Caption(), "3");
    EXPECT_EQ(Shown(f), "3");
    EXPECT_TRUE(ShownSelected(f));
    EXPECT_TRUE(f.ErrorOver->isHidden());
    EXPECT_TRUE(f.ErrorUnder->isHidden());
    EXPECT_FALSE(f.ButtonOK->isHidden());
    // With OK focused, Enter accepts at once, while typed digits still go to the entry.
    EXPECT_EQ(f.focusWidget(), f.ButtonOK);
    EXPECT_EQ(f.ErrorOver->text(), "99");
    EXPECT_EQ(f.ErrorUnder->text(), "1");
    TypeKeys(f, "12");
    // The first digit replaces the selected 3, so the field reads "12" and not "312".
    EXPECT_EQ(Shown(f), "12");
    EXPECT_FALSE(f.EditLuku->hasSelectedText());
    Press(f, Qt::Key_Return);
  }));
  EXPECT_EQ(v, 12);
}

// Keys typed on a question for 3 with 0 decimals in [1, 99]; the limits
// decide the indicators and OK.
struct TypingCase {
  // In these strings \b is backspace and \x7f is Delete.
  const char* keys;
  const char* shown;
  // True when the whole text is selected, the mark of a value that the next digit replaces.
  bool selected;
  // The live result, worked out without pressing =, so "3+4" already gives 7.
  double result;
};

// An operator typed after another one first finishes the pending step with an empty operand that
// counts as 0: "9x+" becomes 9 x 0 = 0 and shows "0+", while "9/+" keeps 9 because dividing by
// zero leaves the left side. Backspace after an operator takes the operator away. A comma works as
// the decimal point, and characters without a meaning are ignored.
TEST_F(FormNumerotTest, KeysDriveTheCalculator) {
  // clang-format off
  const TypingCase cases[] = {
      {"", "3", true, 3},
      {"123", "123", false, 123},
      {"123\b", "12", false, 12},
      {"3+4", "3+4", false, 7},
      {"3+4=", "7", true, 7},
      {"50x3", "50x3", false, 150},
      {"4*2", "4*2", false, 8},
      {"9x+", "0+", false, 0},
      {"9/+", "9+", false, 9},
      {"9+-", "9-", false, 9},
      {"8/0=", "8", true, 8},
      {"12+\b", "12", false, 12},
      {"12+\b\b", "1", false, 1},
      {"5-3", "5-3", false, 2},
      {"2,5", "2.5", false, 2.5},
      {"2.5", "2.5", false, 2.5},
      {"X", "3", true, 3},
      {"12+5\x7f", "3", true, 3},
      {"7a !", "7", false, 7},
  };
  // clang-format on
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.keys);
    double v;
    EXPECT_FALSE(Ask({}, v, [&c](TFormNumerot& f) {
      TypeKeys(f, c.keys);
      EXPECT_EQ(Shown(f), c.shown);
      EXPECT_EQ(ShownSelected(f), c.selected);
      EXPECT_EQ(f.ResultRegister()->AsFloat(), c.result);
      // The expected indicators follow from the result alone: "50x3" gives 150, so the upper one
      // shows and OK is hidden; "9x+" gives 0, so the lower one shows.
      const bool over = c.result > 99, under = c.result < 1;
      EXPECT_EQ(f.ErrorOver->isHidden(), !over);
      EXPECT_EQ(f.ErrorUnder->isHidden(), !under);
      EXPECT_EQ(f.ButtonOK->isHidden(), over || under);
      // A hidden button cannot hold the focus, so this is checked only while OK is visible.
      if (!over && !under) {
        EXPECT_EQ(f.focusWidget(), f.ButtonOK);
      }
      Press(f, Qt::Key_Escape);
    }));
    EXPECT_EQ(v, 3);
  }
}

TEST_F(FormNumerotTest, KeypadButtonsMatchTheKeyboard) {
  double v;
  EXPECT_TRUE(Ask({}, v, [](TFormNumerot& f) {
    // There is no operator precedence: pressing x first works out 12 + 3, so the left side reads
    // 15.
    for (TButton* b : {f.Button1, f.Button2, f.ButtonPlus, f.Button3, f.ButtonMul, f.Button2})
      QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(Shown(f), "15x2");
    // The first press removes the 2, the second the operator, and 15 is left as the entry.
    QTest::mouseClick(f.ButtonBS, Qt::LeftButton);
    QTest::mouseClick(f.ButtonBS, Qt::LeftButton);
    EXPECT_EQ(Shown(f), "15");
    QTest::mouseClick(f.ButtonDiv, Qt::LeftButton);
    QTest::mouseClick(f.Button4, Qt::LeftButton);
    QTest::mouseClick(f.ButtonResult, Qt::LeftButton);
    EXPECT_EQ(Shown(f), "4");  // 3.75 shown with 0 decimals
    // Sign and minus work on the exact 3.75, not on the 4 shown, so the left side reads -3.75.
    QTest::mouseClick(f.ButtonSign, Qt::LeftButton);
    QTest::mouseClick(f.ButtonMiinus, Qt::LeftButton);
    QTest::mouseClick(f.Button5, Qt::LeftButton);
    QTest::mouseClick(f.ButtonDes, Qt::LeftButton);
    QTest::mouseClick(f.Button9, Qt::LeftButton);
    EXPECT_EQ(Shown(f), "-3.75-5.9");
    // -3.75 - 5.9 = -9.65, which is below the minimum of 1.
    EXPECT_EQ(f.ErrorUnder->isHidden(), false);
    QTest::mouseClick(f.Button0, Qt::LeftButton);
    QTest::mouseClick(f.Button6, Qt::LeftButton);
    QTest::mouseClick(f.Button7, Qt::LeftButton);
    QTest::mouseClick(f.Button8, Qt::LeftButton);
    EXPECT_EQ(Shown(f), "-3.75-5.90678");
    // = gives -9.65678, and the sign change brings it back into range, so OK is visible again for
    // the last click.
    QTest::mouseClick(f.ButtonResult, Qt::LeftButton);
    QTest::mouseClick(f.ButtonSign, Qt::LeftButton);
    QTest::mouseClick(f.ButtonOK, Qt::LeftButton);
  }));
  EXPECT_DOUBLE_EQ(v, 9.65678);
}

TEST_F(FormNumerotTest, OkAcceptsTheLiveResultUnrounded) {
  // The decimals of a question affect only what is shown: 1.234 asked with 2 decimals comes back
  // as 1.234. A sum needs no = before OK.
  struct AcceptCase {
    Question q;
    const char* keys;
    double answer;
  } const cases[] = {
      {{}, "3+4", 7},
      {{}, "2.5", 2.5},
      {{3, 2, 1, 99}, "1.234", 1.234},
      {{3, 0, -10, 10}, "\x7f", 3},
  };
  for (const AcceptCase& c : cases) {
    SCOPED_TRACE(c.keys);
    double v;
    EXPECT_TRUE(Ask(c.q, v, [&c](TFormNumerot& f) {
      TypeKeys(f, c.keys);
      // Key_Enter is the key on the numeric pad; other tests use Key_Return, and both accept.
      Press(f, Qt::Key_Enter);
    }));
    EXPECT_EQ(v, c.answer);
  }
}

TEST_F(FormNumerotTest, CancelEscapeAndCloseBoxKeepTheCallersValue) {
  // The three ways out must each drop the typed 42. The form itself is only hidden and serves the
  // next question.
  const std::pair<const char*, Script> ways[] = {
      {"Cancel", [](TFormNumerot& f) { QTest::mouseClick(f.ButtonCancel, Qt::LeftButton); }},
      {"Escape", [](TFormNumerot& f) { Press(f, Qt::Key_Escape); }},
      {"close box", [](TFormNumerot& f) { f.close(); }},
  };
  for (const auto& [name, end] : ways) {
    SCOPED_TRACE(name);
    double v;
    EXPECT_FALSE(Ask({}, v, [&end](TFormNumerot& f) {
      TypeKeys(f, "42");
      end(f);
    }));
    EXPECT_EQ(v, 3);
    EXPECT_FALSE(Form().isVisible());
    EXPECT_FALSE(Form().Asking());
  }
}

TEST_F(FormNumerotTest, DeleteArrowAndOriginRestoreTheStartingValue) {
  const std::pair<const char*, Script> ways[] = {
      {"Delete", [](TFormNumerot& f) { TypeKeys(f, "\x7f"); }},
      {"=>", [](TFormNumerot& f) { QTest::mouseClick(f.LabelTo, Qt::LeftButton); }},
      {"CounterOrig",
       [](TFormNumerot& f) { QTest::mouseClick(f.CounterOrig->ValueDisplay(), Qt::LeftButton); }},
  };
  for (const auto& [name, restore] : ways) {
    SCOPED_TRACE(name);
    double v;
    EXPECT_TRUE(Ask({4, 0, 1, 99}, v, [&restore](TFormNumerot& f) {
      TypeKeys(f, "12+5");
      restore(f);
      EXPECT_EQ(Shown(f), "4");
      EXPECT_TRUE(ShownSelected(f));
      // A blank means no operator is pending. If the + of "12+5" had survived the restore, the
      // next keys would continue the old sum.
      EXPECT_EQ(f.PendingOp(), ' ');
      TypeKeys(f, "+1");
      // The restored 4 becomes the left side of a new sum, so the answer is 4 + 1 = 5.
      EXPECT_EQ(Shown(f), "4+1");
      Press(f, Qt::Key_Return);
    }));
    EXPECT_EQ(v, 5);
  }
}

TEST_F(FormNumerotTest, SpinStepsTheEntryByOne) {
  double v;
  EXPECT_FALSE(Ask({3, 2, 1, 99}, v, [](TFormNumerot& f) {
    QTest::mouseClick(f.SpinButtonLuku->UpButton(), Qt::LeftButton);
    EXPECT_EQ(Shown(f), "4.00");
    // A step keeps the entry fresh, so the 5 typed next replaces 4.00.
    EXPECT_TRUE(ShownSelected(f));
    TypeKeys(f, "5+");
    QTest::mouseClick(f.SpinButtonLuku->DownButton(), Qt::LeftButton);
    // With the second operand still empty, the step counts from 0 and makes it -1, so the result
    // is 5 - 1 = 4.
    EXPECT_EQ(Shown(f), "5+-1");
    EXPECT_EQ(f.ResultRegister()->AsFloat(), 4);
    Press(f, Qt::Key_Escape);
  }));
}

TEST_F(FormNumerotTest, SpinRepeatsWhileHeld) {
  TSpinButton& spin = *Form().SpinButtonLuku;
  // Holding the button repeats after 400 ms and then every 100 ms.
  EXPECT_EQ(spin.UpButton()->autoRepeatDelay(), 400);
  EXPECT_EQ(spin.UpButton()->autoRepeatInterval(), 100);
  EXPECT_EQ(spin.DownButton()->autoRepeatDelay(), 400);
  EXPECT_EQ(spin.DownButton()->autoRepeatInterval(), 100);
  double v;
  EXPECT_FALSE(Ask({}, v, [](TFormNumerot& f) {
    // The button is pressed but not released. A single step from 3 would stop at 4, so reaching 5
    // proves a repeat; the wait handles events meanwhile and gives up after 10 seconds.
    QTest::mousePress(f.SpinButtonLuku->UpButton(), Qt::LeftButton);
    // Held: the repeat goes on without further clicks.
    EXPECT_TRUE(QTest::qWaitFor([&f] { return Shown(f) == "5"; }, 10000));
    // The release stops the repeat before the question is closed.
    QTest::mouseRelease(f.SpinButtonLuku->UpButton(), Qt::LeftButton);
    Press(f, Qt::Key_Escape);
  }));
}

TEST_F(FormNumerotTest, DecimalsShowOnTheStartingValue) {
  double v;
  EXPECT_FALSE(Ask({2.5, 2, 1, 99}, v, [](TFormNumerot& f) {
    EXPECT_EQ(Shown(f), "2.50");
    EXPECT_EQ(f.CounterOrig->ValueDisplay()->Caption(), "2.50");
    EXPECT_EQ(f.ErrorOver->text(), "99.00");
    Press(f, Qt::Key_Escape);
  }));
}

TEST_F(FormNumerotTest, LeftClickOnAnIndicatorSetsItsLimit) {
  double v;
  EXPECT_TRUE(Ask({20, 0, 1, 10}, v, [](TFormNumerot& f) {
    EXPECT_FALSE(f.ErrorOver->isHidden());
    EXPECT_TRUE(f.ButtonOK->isHidden());
    // OK is hidden because 20 is above 10, and Enter must not get round that; the result stays
    // mrNone, so the question is still open.
    Press(f, Qt::Key_Return);
    EXPECT_EQ(f.ModalResult(), mrNone) << "Enter cannot accept a value out of range";
    QTest::mouseClick(f.ErrorOver, Qt::LeftButton);
    EXPECT_EQ(Shown(f), "10");
    EXPECT_TRUE(ShownSelected(f));
    EXPECT_TRUE(f.ErrorOver->isHidden());
    EXPECT_FALSE(f.ButtonOK->isHidden());
    EXPECT_EQ(f.focusWidget(), f.ButtonOK);
    // The 0 replaces the selected 10, and the backspaces then empty the entry. The value is 0,
    // below the minimum of 1, so the lower indicator appears.
    TypeKeys(f, "0\b\b\b-");
    EXPECT_FALSE(f.ErrorUnder->isHidden());
    QTest::mouseClick(f.ErrorUnder, Qt::LeftButton);
    // The click replaces the whole entry, including what the minus began.
    EXPECT_EQ(Shown(f), "1");
    Press(f, Qt::Key_Return);
  }));
  EXPECT_EQ(v, 1);
}

TEST_F(FormNumerotTest, IndicatorCaptionIsTheLimitWithTheRequestedDecimals) {
  SeparatorScope grouped('.', ',');
  double v;
  // The limit 99.999 rounds to "100.00" with 2 decimals, and the click takes the number as shown.
  // 100 is above 99.999, so the indicator stays visible.
  EXPECT_FALSE(Ask({200000, 2, 1, 99.999}, v, [](TFormNumerot& f) {
    EXPECT_EQ(f.ErrorOver->text(), "100.00");
    QTest::mouseClick(f.ErrorOver, Qt::LeftButton);
    EXPECT_EQ(f.ResultRegister()->AsFloat(), 100);
    EXPECT_FALSE(f.ErrorOver->isHidden());
    Press(f, Qt::Key_Escape);
  }));
  EXPECT_FALSE(Ask({0, 0, 1000, 5000}, v, [](TFormNumerot& f) {
    EXPECT_EQ(f.ErrorUnder->text(), "1,000");
    QTest::mouseClick(f.ErrorUnder, Qt::LeftButton);
    // The thousands separator in the caption "1,000" must not cut the number short: the click
    // gives 1000, not 1.
    EXPECT_EQ(f.ResultRegister()->AsFloat(), 1000);
    EXPECT_FALSE(f.ButtonOK->isHidden());
    Press(f, Qt::Key_Escape);
  }));
}

// 310 nines give INF, and x then INF x 0 = NAN: neither is a number in range.
TEST_F(FormNumerotTest, NoNumberThatIsNotFiniteIsAccepted) {
  // With no operator the result is INF. With x or *, the missing second operand counts as 0, and
  // INF x 0 is NAN.
  for (const char* op : {"", "x", "*"}) {
    SCOPED_TRACE(op);
    double v;
    EXPECT_FALSE(Ask({3, 0, 1, 1e300}, v, [op](TFormNumerot& f) {
      TypeKeys(f, std::string(310, '9') + op);
      EXPECT_FALSE(std::isfinite(f.ResultRegister()->AsFloat()));
      EXPECT_TRUE(f.ButtonOK->isHidden());
      Press(f, Qt::Key_Return);
      EXPECT_EQ(f.ModalResult(), mrNone) << "Enter accepted " << Shown(f);
      // Enter was refused, so the script has to leave with Escape or AskNumber would not return.
      Press(f, Qt::Key_Escape);
    }));
    EXPECT_EQ(v, 3);
  }
}

// A limit near the largest double shows rounded beyond the double range: a
// click on its indicator gives the largest double, and no error report.
TEST_F(FormNumerotTest, IndicatorOfTheLargestLimitSetsIt) {
  // Message boxes are recorded here, so the check at the end can tell that none appeared.
  ScriptedMessageBoxes boxes;
  const double most = std::numeric_limits<double>::max();
  const struct {
    Question q;
    // A pointer to member lets one script click the upper indicator in one case and the lower in
    // the other.
    TRadioButton* TFormNumerot::*indicator;
  } cases[] = {{{INFINITY, -1, 0, most}, &TFormNumerot::ErrorOver},
               {{-INFINITY, -1, -most, 0}, &TFormNumerot::ErrorUnder}};
  for (const auto& c : cases) {
    double v;
    EXPECT_TRUE(Ask(c.q, v, [&c](TFormNumerot& f) {
      QTest::mouseClick(f.*c.indicator, Qt::LeftButton);
      // Enter is accepted only if the value set does not exceed the limit, so a result rounded up
      // to INF would fail here.
      Press(f, Qt::Key_Return);
    }));
    EXPECT_EQ(std::fabs(v), most);
  }
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
}

using Mouse = void (*)(QWidget*);

TEST_F(FormNumerotTest, CtrlRightClickLiftsALimitForOneQuestionOnly) {
  // Just Ctrl with a single right click lifts a limit; another modifier, another held button, the
  // second press of a double click or the middle button must not.
  struct MousePress {
    const char* name;
    Mouse press;
    bool lifts;
  } const presses[] = {
      {"Ctrl+right", [](QWidget* w) { QTest::mouseClick(w, Qt::RightButton, Qt::ControlModifier); },
       true},
      {"Ctrl+Shift+right",
       [](QWidget* w) {
         QTest::mouseClick(w, Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier);
       },
       false},
      {"Ctrl+Alt+right",
       [](QWidget* w) {
         QTest::mouseClick(w, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier);
       },
       false},
      {"right", [](QWidget* w) { QTest::mouseClick(w, Qt::RightButton); }, false},
      {"Ctrl+right with the middle button held",
       [](QWidget* w) {
         // The middle button is down during the whole right click and is released afterwards, so
         // no button stays held for the next case.
         QTest::mousePress(w, Qt::MiddleButton);
         QTest::mouseClick(w, Qt::RightButton, Qt::ControlModifier);
         QTest::mouseRelease(w, Qt::MiddleButton);
       },
       false},
      {"Ctrl+right second press of a double click",
       [](QWidget* w) {
         QTest::mouseDClick(w, Qt::RightButton, Qt::ControlModifier);
         QTest::mouseRelease(w, Qt::RightButton, Qt::ControlModifier);
       },
       false},
      {"Ctrl+middle",
       [](QWidget* w) { QTest::mouseClick(w, Qt::MiddleButton, Qt::ControlModifier); }, false},
  };
  for (const MousePress& p : presses) {
    SCOPED_TRACE(p.name);
    double v;
    // The answer is also the expected outcome: Ask gives true exactly for the presses that lift,
    // since 150 is over the maximum of 99.
    EXPECT_EQ(Ask({}, v,
                  [&p](TFormNumerot& f) {
                    TypeKeys(f, "150");
                    p.press(f.ErrorOver);
                    EXPECT_EQ(f.ButtonOK->isHidden(), !p.lifts);
                    // Lifting leaves the entry as typed, unlike a left click, which would set it
                    // to 99.
                    EXPECT_EQ(Shown(f), "150");
                    EXPECT_FALSE(f.EditLuku->hasSelectedText());
                    Press(f, Qt::Key_Return);
                    // Where the limit still holds, Enter does nothing and mrNone remains, so
                    // Escape ends the question.
                    if (f.ModalResult() == mrNone) Press(f, Qt::Key_Escape);
                  }),
              p.lifts);
    EXPECT_EQ(v, p.lifts ? 150 : 3);
  }
  // The next question checks both limits again; the lower one lifts the same way.
  double v;
  EXPECT_TRUE(Ask({}, v, [](TFormNumerot& f) {
    TypeKeys(f, "150");
    EXPECT_TRUE(f.ButtonOK->isHidden());
    // Delete brings back 3, and 3 - 200 = -197 is below the minimum, so OK stays hidden until that
    // limit is lifted.
    TypeKeys(f, "\x7f-200");
    EXPECT_TRUE(f.ButtonOK->isHidden());
    QTest::mouseClick(f.ErrorUnder, Qt::RightButton, Qt::ControlModifier);
    Press(f, Qt::Key_Return);
  }));
  EXPECT_EQ(v, -197);
}

TEST_F(FormNumerotTest, OkOutOfRangeShowsTheQuestionAgain) {
  double v;
  EXPECT_TRUE(Ask({}, v, [](TFormNumerot& f) {
    TypeKeys(f, "50x3");
    EXPECT_TRUE(f.ButtonOK->isHidden());
    // The second script is queued from inside the first, before the result is set, so it is ready
    // when the same question comes up again. It finds the starting value 3 and no pending
    // operator, not the 50x3 that was refused.
    AnswerNextQuestion([](TFormNumerot& again) {
      EXPECT_TRUE(again.Asking());
      EXPECT_EQ(again.PendingOp(), ' ');
      EXPECT_EQ(Shown(again), "3");
      Press(again, Qt::Key_Return);
    });
    // OK is hidden at 150, so the result is set directly to reach the range check that follows the
    // dialog.
    f.SetModalResult(mrOk);  // as if OK had been pressed
  }));
  EXPECT_EQ(v, 3);
}

TEST_F(FormNumerotTest, ShownOutsideAQuestionItClosesAtOnce) {
  TFormNumerot& f = Form();
  EXPECT_FALSE(f.Asking());
  // No script is queued here: without a question the form must close by itself, or this call would
  // wait for input.
  EXPECT_EQ(f.ShowModal(), mrCancel);
  EXPECT_FALSE(f.isVisible());
}

TEST_F(FormNumerotTest, SpaceDoesNotPressTheFocusedOk) {
  double v;
  EXPECT_FALSE(Ask({}, v, [](TFormNumerot& f) {
    ASSERT_EQ(f.focusWidget(), f.ButtonOK);
    // Space normally presses a focused push button, so without special handling this would accept
    // the value.
    QTest::keyClick(f.ButtonOK, Qt::Key_Space);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.ModalResult(), mrNone);
    Press(f, Qt::Key_Escape);
  }));
}

TEST_F(FormNumerotTest, OneInstanceNamedFormNumerot) {
  EXPECT_EQ(&Form(), &TFormNumerot::Instance());
  EXPECT_EQ(Form().objectName(), "FormNumerot");
  // The form has neither a Qt parent nor an owner, so no other object deletes it.
  EXPECT_EQ(Form().parent(), nullptr);
  EXPECT_EQ(Form().Owner(), nullptr);
  EXPECT_EQ(Form().CounterOrig->Ini()->SectionName(), "FormNumerot-Params");
  EXPECT_EQ(Form().CounterOrig->Ini()->KeyName(), "Orig");
  EXPECT_FALSE(Form().CounterOrig->Ini()->AutoSave());
}

}  // namespace
