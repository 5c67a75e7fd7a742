/*
 * Tests TCounter, a panel that shows a number beside a caption and keeps it as text in an INI
 * file. The CounterTest cases drive a counter without a form and read each change back through its
 * getters and inner panels. The CounterIni cases build the counter inside a form's resource
 * function: loading the form applies the stored text, and destroying it writes the value. Both
 * fixtures set the separators to '.' and ','; the locale cases put scopes of their own over these.
 */
#include "kComp/counter.h"

#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <stdexcept>

#include "kinicomp/inifixture.h"
#include "platform/forms/scriptedmessages.h"
#include "support/separators.h"

namespace {

class CounterTest : public ::testing::Test {
 protected:
  // Declared before counter_, so the separators are set before the counter is built and last until
  // it is destroyed.
  SeparatorScope separators_{'.', ','};
  TCounter counter_{nullptr};

  std::string Shown() const { return counter_.ValueDisplay()->Caption(); }
};

TEST_F(CounterTest, NewPanelIsAFrameAroundALabelAndAPaleYellowDisplay) {
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(counter_.Value(), 0);
  EXPECT_EQ(counter_.Desim(), 0);
  // The qualified call reads the base panel's own bevel, bvNone; BevelOuter() on the counter
  // itself gives bvRaised below.
  EXPECT_EQ(counter_.TPanel::BevelOuter(), bvNone);
  EXPECT_TRUE(counter_.TPanel::ParentColor());
  EXPECT_EQ(counter_.Color(), 8454143);
  EXPECT_EQ(counter_.Alignment(), taRightJustify);
  EXPECT_EQ(counter_.BevelInner(), bvLowered);
  EXPECT_EQ(counter_.BevelOuter(), bvRaised);
  EXPECT_EQ(counter_.BevelWidth(), 4);
  EXPECT_EQ(counter_.ValueDisplay()->Align(), alClient);
  EXPECT_EQ(counter_.LAlign(), alLeft);
  EXPECT_EQ(counter_.LAlignment(), taLeftJustify);
  EXPECT_TRUE(counter_.CaptionPanel()->ParentColor());
  EXPECT_EQ(counter_.CaptionPanel()->BevelInner(), bvNone);
  EXPECT_EQ(counter_.CaptionPanel()->BevelOuter(), bvNone);
  EXPECT_EQ(counter_.LabelWidth(), 0);
  EXPECT_EQ(counter_.CaptionPanel()->width(), 0);
  EXPECT_EQ(counter_.LabelHeight(), 12);
  EXPECT_FALSE(counter_.Ini()->AutoSave());
  EXPECT_EQ(counter_.Ini()->PropName(), "AsIniString");
  EXPECT_EQ(counter_.Ini()->GenName(), "Counter");
}

TEST_F(CounterTest, TextsFollowDecimalsAndGrouping) {
  struct Case {
    // The INI text has desim + iniDesim decimals: with 1 and 2, 1.23456 is stored as 1.235 but
    // shown as 1.2. A desim of -1 fixes no number of decimals. AsInteger cuts where the text
    // rounds: -2.7 gives -2 and "-3".
    int desim, iniDesim;
    double value;
    const char* shown;
    const char* iniText;
    int asInteger;
  } const cases[] = {
      {0, 0, 3, "3", "3", 3},
      {2, 0, 3, "3.00", "3.00", 3},
      {0, 0, 9600, "9,600", "9600", 9600},  // the INI text is never grouped
      {0, 0, -2.7, "-3", "-3", -2},
      {1, 2, 1.23456, "1.2", "1.235", 1},
      {-1, 0, 0.125, "0.125", "0.125", 0},
      {0, 0, 5e9, "5,000,000,000", "5000000000", 705032704},  // the low 32 bits
      {0, 0, 1e20, "1E20", "1E20", 0},                        // beyond 64 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    counter_.IniDesim = c.iniDesim;
    counter_.SetDesim(c.desim);
    counter_.SetValue(c.value);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(counter_.AsString(), c.shown);
    EXPECT_EQ(counter_.property("AsString").toString().toStdString(), c.shown);
    EXPECT_EQ(counter_.AsIniString(), c.iniText);
    EXPECT_EQ(counter_.AsInteger(), c.asInteger);
  }
  // The last case left Desim at 0, so this also shows that the decimals limit the text and not the
  // value: the half is kept.
  counter_.SetValue(2);
  counter_.IncValue(0.5);
  EXPECT_EQ(counter_.Value(), 2.5);
}

TEST_F(CounterTest, AsStringWriteFallsBackToZero) {
  struct Case {
    const char* text;
    double value;
  } const cases[] = {{"9,600.5", 9600.5}, {"abc", 0}, {"1E400", 0}, {"-12", -12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts from 7, so that a 0 afterwards must come from the text that could not be read and not
    // from a write that did nothing.
    counter_.SetValue(7);
    counter_.SetAsString(c.text);
    EXPECT_EQ(counter_.Value(), c.value);
  }
  // A handler that fails on the parsed value: the value becomes 0, nothing escapes.
  counter_.AfterChange = [](QObject*, double& val) {
    // Lets 0 through, so the handler does not object to the fallback value as well.
    if (val != 0) throw std::runtime_error("no");
  };
  EXPECT_NO_THROW(counter_.SetAsIniString("5"));
  EXPECT_EQ(counter_.Value(), 0);
  EXPECT_THROW(counter_.SetValue(5), std::runtime_error) << "a plain Value write passes it on";
}

TEST_F(CounterTest, AfterChangeGetsACopyOnEveryWrite) {
  std::vector<double> seen;
  counter_.AfterChange = [&](QObject* sender, double& val) {
    EXPECT_EQ(sender, &counter_);
    seen.push_back(val);
    // The parameter is a plain reference, yet this 99 must not reach the counter: Value() stays 4,
    // and the later calls get 4 again.
    val = 99;
  };
  counter_.SetValue(4);
  EXPECT_EQ(counter_.Value(), 4);
  EXPECT_EQ(Shown(), "4");
  counter_.SetValue(4);
  counter_.SetDesim(1);
  EXPECT_EQ(Shown(), "4.0");
  // Three calls: the first write, the same value written again, and the change of decimals, which
  // notifies though the value is the same.
  EXPECT_EQ(seen, (std::vector<double>{4, 4, 4}));
}

TEST_F(CounterTest, LAlignTakesEdgesOnlyAndReappliesTheLabelSize) {
  counter_.resize(200, 40);
  counter_.SetLabelWidth(30);
  EXPECT_EQ(counter_.CaptionPanel()->geometry(), QRect(0, 0, 30, 40));
  // The display fills what the label leaves: 200 - 30 = 170 wide, starting at x = 30.
  EXPECT_EQ(counter_.ValueDisplay()->geometry(), QRect(30, 0, 170, 40));
  counter_.SetLAlign(alTop);
  counter_.SetLabelHeight(15);
  EXPECT_EQ(counter_.CaptionPanel()->geometry(), QRect(0, 0, 200, 15));
  // Shrinks the label directly, without the counter's setters. The refused alClient below keeps
  // alTop but still puts the label back to the full width of 200 and the set height of 15.
  counter_.CaptionPanel()->resize(10, 5);
  counter_.SetLAlign(alClient);
  EXPECT_EQ(counter_.LAlign(), alTop);
  EXPECT_EQ(counter_.CaptionPanel()->geometry(), QRect(0, 0, 200, 15));
  counter_.SetLAlign(alNone);
  EXPECT_EQ(counter_.LAlign(), alTop);
}

TEST_F(CounterTest, ClicksOnBothInnerPanelsReachOnClickWithTheCounterAsSender) {
  counter_.resize(200, 40);
  counter_.SetLabelWidth(30);
  std::vector<QObject*> senders;
  QTest::mouseClick(counter_.ValueDisplay(), Qt::LeftButton);
  EXPECT_TRUE(senders.empty());
  counter_.SetOnClick([&](QObject* sender) { senders.push_back(sender); });
  QTest::mouseClick(counter_.ValueDisplay(), Qt::LeftButton);
  QTest::mouseClick(counter_.CaptionPanel(), Qt::LeftButton);
  QTest::mouseClick(counter_.ValueDisplay(), Qt::RightButton);
  // Two entries for three clicks: the right button does not count, and the sender is the counter,
  // not the inner panel that was hit.
  EXPECT_EQ(senders, (std::vector<QObject*>{&counter_, &counter_}));
  counter_.SetOnClick(nullptr);
  QTest::mouseClick(counter_.ValueDisplay(), Qt::LeftButton);
  EXPECT_EQ(senders.size(), 2u);
}

TEST_F(CounterTest, CursorGoesToTheFrameAndTheDisplayOnly) {
  counter_.SetCursor(Qt::PointingHandCursor);
  EXPECT_EQ(counter_.Cursor(), Qt::PointingHandCursor);
  EXPECT_EQ(counter_.ValueDisplay()->cursor().shape(), Qt::PointingHandCursor);
  // A Qt child without a cursor of its own takes its parent's, so the arrow has to be set on the
  // label itself.
  EXPECT_EQ(counter_.CaptionPanel()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(CounterTest, CaptionFollowsTheName) {
  // The steps share one counter, so each starts from the name and caption left by the one before.
  // A caption made from the name follows the next rename; one set by hand, "Engine rpm", stays. A
  // leading "Counter" is dropped in any case of letters, "counterFoo" giving "Foo". With a blank
  // caption the name loses its first seven characters whatever they are: "LongName" leaves "e",
  // and "Xy" leaves nothing.
  struct Step {
    const char* caption;  // set before the rename; null keeps the present one
    const char* name;
    const char* after;
  } const steps[] = {
      {nullptr, "Counter1", "1"},
      {nullptr, "CounterSpeed", "Speed"},
      {nullptr, "CounterLoad", "Load"},
      {"Engine rpm", "CounterRpm", "Engine rpm"},
      {"counterFoo", "Other", "Foo"},
      {"", "Xy", ""},
      {"", "LongName", "e"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.caption) counter_.SetCaption(s.caption);
    counter_.SetName(s.name);
    EXPECT_EQ(counter_.Caption(), s.after);
    EXPECT_EQ(counter_.CaptionPanel()->Caption(), s.after);
  }
}

class CounterIni : public IniFixture {
 protected:
  SeparatorScope separators_{'.', ','};

  // A form Form1 with one counter named name, bound to the test file; setup
  // runs inside the resource, while the form loads.
  std::unique_ptr<TLambdaForm> Form(const std::string& name,
                                    std::function<void(TCounter*)> setup = {}) {
    // The lambda holds name and setup by reference, so it has to run before Form returns, as it
    // does within the form's constructor.
    return std::make_unique<TLambdaForm>("Form1", [&](TLambdaForm* form) {
      counter_ = new TCounter(form);
      counter_->SetName(name);
      counter_->Ini()->SetIniName(Ini());
      if (setup) setup(counter_);
    });
  }

  // Belongs to the form made last by Form, and must not be used once that form is gone.
  TCounter* counter_ = nullptr;
};

TEST_F(CounterIni, ValueIsWrittenOnDestructionNotOnEveryChange) {
  auto form = Form("CounterSpeed");
  counter_->SetDesim(1);
  counter_->SetValue(12.5);
  EXPECT_FALSE(Exists());
  form.reset();
  // The section is the form's name with "-Params", the key the counter's name without "Counter".
  EXPECT_EQ(Read("Form1-Params", "Speed"), "12.5");
}

TEST_F(CounterIni, AutoSaveWritesEachChangeOutsideLoading) {
  auto form = Form("CounterSpeed", [](TCounter* c) {
    c->Ini()->SetAutoSave(true);
    c->SetValue(1000);
  });
  EXPECT_FALSE(Exists()) << "a value set while loading is not saved";
  counter_->SetValue(2000);
  EXPECT_EQ(Read("Form1-Params", "Speed"), "2000");
}

TEST_F(CounterIni, LoadedAppliesTheStoredText) {
  Write("Form1-Params", "Speed", "9,600");
  Write("Form1_1-Params", "Empty", "");  // the second form is Form1_1
  // Makes sure the entry is there with an empty text; a missing one would read as "<absent>".
  ASSERT_EQ(Read("Form1_1-Params", "Empty"), "");
  auto form = Form("CounterSpeed", [](TCounter* c) {
    // A plain value write does work while loading; the stored 9,600 replaces this 5 once the
    // resource is done.
    c->SetValue(5);
    c->SetAsInteger(7);  // ignored while loading
    EXPECT_EQ(c->Value(), 5);
  });
  EXPECT_EQ(counter_->Value(), 9600);
  EXPECT_EQ(counter_->ValueDisplay()->Caption(), "9,600");
  counter_->SetAsInteger(7);
  EXPECT_EQ(counter_->Value(), 7);
  auto second = Form("CounterEmpty", [](TCounter* c) { c->SetValue(5); });
  EXPECT_EQ(counter_->Value(), 5) << "an empty entry leaves the resource's value";
}

// Whatever locale stored a value, every locale reads it back the same, also
// from the grouped text that earlier files hold.
TEST_F(CounterIni, StoredValuesReadBackTheSameInEveryLocale) {
  const NumberFormat forms[] = {{'.', ','}, {',', '.'}, {',', '\xA0'}, {'.', '\''}};
  for (const NumberFormat& writer : forms) {
    for (const NumberFormat& reader : forms) {
      // The second value needs its two decimals: with none, -1234.5 would be stored rounded and
      // could not read back the same.
      for (const auto& [desim, value] : {std::pair{0, 19200.0}, {2, -1234.5}}) {
        SCOPED_TRACE(std::string("written with ") + writer.DecimalSeparator + " read with " +
                     reader.DecimalSeparator + " " + std::to_string(value));
        {
          // Declared before the form, so it is destroyed after it: the value is written while the
          // writer's separators still hold. The block ends before the reader's form is built and
          // loads the text.
          SeparatorScope scope(writer.DecimalSeparator, writer.ThousandSeparator);
          auto form = Form("CounterSpeed", [desim](TCounter* c) { c->SetDesim(desim); });
          counter_->SetValue(value);
        }
        SeparatorScope scope(reader.DecimalSeparator, reader.ThousandSeparator);
        auto form = Form("CounterSpeed", [desim](TCounter* c) { c->SetDesim(desim); });
        EXPECT_EQ(counter_->Value(), value);
      }
    }
  }
}

TEST_F(CounterIni, GroupedTextOfEarlierFilesIsReadInEveryLocale) {
  const struct {
    // The French literal is in two pieces because a hex escape takes every hex digit after it, and
    // would swallow the 200.
    const char* stored;
    int desim;
    double value;
    const char* storedAgain;
  } cases[] = {
      {"19,200", 0, 19200, "19200"},  // English
      {"19.200", 0, 19200, "19200"},  // German
      {"19\xA0"
       "200",
       0, 19200, "19200"},                 // French
      {"1,234.50", 2, 1234.5, "1234.50"},  // English
      {"1.234,50", 2, 1234.5, "1234.50"},  // German
      {"abc", 0, 0, "0"},                  // no number at all
  };
  for (const auto& c : cases) {
    for (const NumberFormat& reader : {NumberFormat{'.', ','}, NumberFormat{',', '.'}}) {
      SCOPED_TRACE(std::string(c.stored) + " read with " + reader.DecimalSeparator);
      Write("Form1-Params", "Speed", c.stored);
      SeparatorScope scope(reader.DecimalSeparator, reader.ThousandSeparator);
      auto form = Form("CounterSpeed", [&c](TCounter* counter) { counter->SetDesim(c.desim); });
      // The reader's decimal sign does not decide: "19.200" is 19200 even where '.' is the decimal
      // separator, not 19.2.
      EXPECT_EQ(counter_->Value(), c.value);
      form.reset();
      // The save on destruction drops the grouping and uses '.' under both readers, so "1.234,50"
      // becomes "1234.50".
      EXPECT_EQ(Read("Form1-Params", "Speed"), c.storedAgain);
    }
  }
}

TEST_F(CounterIni, AFailedSaveOnDestructionIsReported) {
  ScriptedMessageBoxes boxes;
  auto form = Form("CounterSpeed");
  // Bound to the bad name only after loading, so the one message expected below comes from the
  // save on destruction.
  counter_->Ini()->SetIniName(Unwritable());
  form.reset();
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "Unable to write to " + Unwritable());
}

}  // namespace
