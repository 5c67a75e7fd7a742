/*
 * Checks a parameter that shows a value and asks for a new one through a keypad form. The answer
 * to a question is arranged before the click or the AskValue call that opens it, because that call
 * returns only when the question is over. The tests then compare the value, the INI entry and
 * AskValue's result, which need not agree: the hooks BeforeAsk, AfterAsk and AfterSet act at
 * different steps. In the typed keys "\r" accepts and "\x1b" cancels.
 */
#include "KParam/tkparam.h"

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "kinicomp/inifixture.h"
#include "numerot/keypadscript.h"
#include "platform/forms/scriptedmessages.h"
#include "support/separators.h"

namespace {

// A form Com485 holding one parameter bound to the test file.
class TkParamTest : public IniFixture {
 protected:
  // The form owns the parameter, so param_ is valid only as long as form_ lives.
  void SetUp() override {
    form_ = std::make_unique<TLambdaForm>("Com485", [this](TLambdaForm* form) {
      param_ = new TkParam(form);
      param_->SetName("ParamPort");
      param_->SetCaption("Port");
      param_->Ini()->SetIniName(Ini());
      param_->resize(120, 30);
    });
  }

  // A click on the value display, as the user makes it.
  void Click() { QTest::mouseClick(param_->ValueDisplay(), Qt::LeftButton); }

  // Fixes the decimal point and the thousands comma for the whole test, since "2.5" is typed and
  // "100,000" is expected whatever the system's locale.
  SeparatorScope separators_{'.', ','};
  std::unique_ptr<TLambdaForm> form_;
  TkParam* param_ = nullptr;
};

TEST_F(TkParamTest, NewParameterAsksWithItsDefaults) {
  TkParam fresh(nullptr);
  EXPECT_EQ(fresh.ValueDisplay()->Caption(), "0");
  EXPECT_EQ(fresh.LabelWidth(), 30);
  EXPECT_EQ(fresh.CaptionPanel()->width(), 30);
  EXPECT_EQ(fresh.BevelWidth(), 1);
  EXPECT_EQ(fresh.MinValue, 0);
  EXPECT_EQ(fresh.MaxValue, 100000);
  EXPECT_FALSE(fresh.Ini()->AutoSave());
  EXPECT_EQ(fresh.Ini()->GenName(), "Param");
  EXPECT_EQ(param_->Ini()->KeyName(), "Port");
  EXPECT_EQ(param_->Ini()->SectionName(), "Com485-Params");

  // The limits shown are the parameter's own defaults, 0 and 100000, the upper one with its
  // thousands separator.
  AnswerNextQuestion([](TFormNumerot& f) {
    EXPECT_EQ(f.LabelPrompt->text(), "Port");
    EXPECT_EQ(f.ErrorOver->text(), "100,000");
    EXPECT_EQ(f.ErrorUnder->text(), "0");
    EXPECT_EQ(f.CounterOrig->ValueDisplay()->Caption(), "0");
    TypeKeys(f, "2.5");
    // The register already holds 2.5 before the question is left, so the value of 0 afterwards
    // shows that cancelling discards it.
    EXPECT_EQ(f.ResultRegister()->AsFloat(), 2.5);
    TypeKeys(f, "\x1b");
  });
  Click();
  EXPECT_EQ(param_->Value(), 0);
}

// An accepted answer is stored with AutoSave off, its default, and with it on. A cancelled one
// changes neither the value nor the file, and AskValue returns false.
TEST_F(TkParamTest, AcceptedValueIsStoredAtOnceCancelledOneNot) {
  AnswerNextQuestionWith("4\r");
  Click();
  EXPECT_EQ(param_->Value(), 4);
  EXPECT_EQ(param_->ValueDisplay()->Caption(), "4");
  EXPECT_EQ(Read("Com485-Params", "Port"), "4") << "stored although AutoSave is off";

  AnswerNextQuestionWith("7\x1b");
  EXPECT_FALSE(param_->AskValue());
  EXPECT_EQ(param_->Value(), 4);
  EXPECT_EQ(Read("Com485-Params", "Port"), "4");

  param_->Ini()->SetAutoSave(true);
  AnswerNextQuestionWith("9600\r");
  EXPECT_TRUE(param_->AskValue());
  EXPECT_EQ(Read("Com485-Params", "Port"), "9600");
}

// Each row empties one more source, so the next in the order prompt, hint, caption, name has to
// step in.
TEST_F(TkParamTest, PromptFallsBackToHintCaptionAndName) {
  struct Case {
    const char* prompt;
    const char* hint;
    const char* caption;
    const char* asked;
  } const cases[] = {
      {"Port number", "hint", "Port", "Port number"},
      {"", "hint", "Port", "hint"},
      {"", "", "Port", "Port"},
      {"", "", "", "ParamPort"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    param_->Prompt = c.prompt;
    param_->setToolTip(c.hint);
    param_->SetCaption(c.caption);
    std::string asked;
    AnswerNextQuestion([&asked](TFormNumerot& f) {
      asked = f.LabelPrompt->text().toStdString();
      TypeKeys(f, "\x1b");
    });
    param_->AskValue();
    EXPECT_EQ(asked, c.asked);
  }
}

// BeforeAsk receives the current value by reference. What it leaves there becomes the starting
// value of the question, and returning false prevents the question altogether.
TEST_F(TkParamTest, BeforeAskVetoesOrSetsTheStartingValue) {
  param_->BeforeAsk = [](QObject* sender, double& val) {
    EXPECT_EQ(val, 0);
    EXPECT_NE(dynamic_cast<TkParam*>(sender), nullptr);
    val = 10;
    return true;
  };
  AnswerNextQuestion([](TFormNumerot& f) {
    EXPECT_EQ(f.EditLuku->text(), "10");
    EXPECT_EQ(f.CounterOrig->Value(), 10);
    // The keys add to the starting value: 10 from the hook plus 1 gives 11.
    TypeKeys(f, "+1\r");
  });
  EXPECT_TRUE(param_->AskValue());
  EXPECT_EQ(param_->Value(), 11);

  param_->BeforeAsk = [](QObject*, double&) { return false; };
  ExpectNoQuestion();
  EXPECT_FALSE(param_->AskValue());
  // Lets pending events run, so that a question opened with a delay would show up here too.
  QCoreApplication::processEvents();
  EXPECT_EQ(param_->Value(), 11);
}

// AfterAsk sees the accepted answer before it is set. It can replace the answer, here 5 by 200000,
// or return false, which leaves both value and file as they were.
TEST_F(TkParamTest, AfterAskVetoesOrAdjustsTheAnswer) {
  param_->AfterAsk = [](QObject*, double& val) {
    val = 200000;
    return true;
  };
  AnswerNextQuestionWith("5\r");
  EXPECT_TRUE(param_->AskValue());
  EXPECT_EQ(param_->Value(), 200000) << "set although beyond the maximum";
  EXPECT_EQ(Read("Com485-Params", "Port"), "200000");

  param_->AfterAsk = [](QObject*, double&) { return false; };
  // Two literals, because a hexadecimal escape takes every hex digit that follows: "\x7f5" would
  // be read as one character.
  AnswerNextQuestionWith(
      "\x7f"
      "5\r");
  EXPECT_FALSE(param_->AskValue());
  EXPECT_EQ(param_->Value(), 200000);
  EXPECT_EQ(Read("Com485-Params", "Port"), "200000");
}

// AfterSet runs too late to alter anything: its 1 is ignored, 12 stays set and stored, and
// AfterChange is called once. Only its false reaches the caller, as AskValue's result.
TEST_F(TkParamTest, AfterSetDecidesTheResultOnlyTheValueStays) {
  int changes = 0;
  param_->AfterChange = [&changes](QObject*, double&) { ++changes; };
  param_->AfterSet = [](QObject*, double& val) {
    val = 1;
    return false;
  };
  AnswerNextQuestionWith("12\r");
  EXPECT_FALSE(param_->AskValue());
  EXPECT_EQ(param_->Value(), 12);
  EXPECT_EQ(Read("Com485-Params", "Port"), "12");
  EXPECT_EQ(changes, 1);
}

TEST_F(TkParamTest, CaptionFromTheNameWhenEmpty) {
  TkParam p(nullptr);
  p.SetName("ParamPort");
  // Six characters, the length of "kParam", are cut from "ParamPort", which takes the P of Port as
  // well.
  EXPECT_EQ(p.Caption(), "ort") << "the prefix's length is cut, whatever the name begins with";
  p.SetCaption("Port");
  EXPECT_EQ(p.Caption(), "Port");
  TkParam q(nullptr);
  q.SetName("kParam1");
  EXPECT_EQ(q.Caption(), "1");
  q.SetName("kParamBaud");
  EXPECT_EQ(q.Caption(), "Baud");
}

// With a handler of its own the parameter leaves the click to it and opens no question.
TEST_F(TkParamTest, OwnOnClickReplacesTheQuestion) {
  int clicks = 0;
  param_->SetOnClick([&clicks](QObject*) { ++clicks; });
  ExpectNoQuestion();
  Click();
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 1);
}

TEST_F(TkParamTest, FailedStoreIsReportedAndTheValueKept) {
  ScriptedMessageBoxes boxes;
  param_->Ini()->SetIniName(Unwritable());
  AnswerNextQuestionWith("6\r");
  // After a click there is no caller to catch the error, so it ends in a message box; the direct
  // AskValue call below throws instead. In both cases the new value is set before the store fails.
  Click();
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Unable to write to " + Unwritable()});
  EXPECT_EQ(param_->Value(), 6);
  AnswerNextQuestionWith("7\r");
  EXPECT_THROW(param_->AskValue(), IniWriteError) << "called by code, the error passes on";
  param_->Ini()->SetIniName(Ini());
}

}  // namespace
