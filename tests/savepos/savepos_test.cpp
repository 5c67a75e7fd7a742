/*
 * Checks how TSavePos restores a form's placement from an ini entry, bounds it by the screen and
 * writes it back when the form is destroyed. Several tests put a text into the entry, build a form
 * through Window() and compare its bounds, so the entry has to be written before the form is made.
 * Others destroy the form and then read the entry, because storing happens at destruction. A
 * scripted screen size keeps the expected numbers independent of the machine.
 */
#include "savepos/savepos.h"

#include <gtest/gtest.h>

#include "kinicomp/inifixture.h"
#include "platform/forms/screen.h"
#include "platform/forms/scriptedmessages.h"

namespace {

using Bounds = std::vector<int>;

// The order is that of the stored text, left, top, width, height, so an expected value reads like
// its ini entry.
Bounds BoundsOf(const TForm& f) {
  return {f.Left(), f.Top(), f.Width(), f.Height()};
}

class SavePosTest : public IniFixture {
 protected:
  // The terminal window's resource: its placement, then its saver.
  std::unique_ptr<TLambdaForm> Window(bool noPos = false, bool noSize = false,
                                      const std::string& iniName = "") {
    const std::string file = iniName.empty() ? Ini() : iniName;
    // The lambda captures by value, so it does not depend on this call's arguments. The placement
    // is set before the saver is created: these four numbers are what a field without a usable
    // value falls back to.
    return std::make_unique<TLambdaForm>("Form1", [=](TLambdaForm* form) {
      form->SetLeft(315);
      form->SetTop(161);
      form->SetWidth(469);
      form->SetHeight(379);
      auto* saver = new TSavePos(form);
      saver->SetName("SavePos");
      saver->Ini()->SetIniName(file);
      saver->Ini()->SetAutoSave(true);
      saver->Ini()->SetIniSection("Pos");
      saver->SetNoPos(noPos);
      saver->SetNoSize(noSize);
    });
  }
  ScriptedScreenSize screen_{1920, 1080};
};

TEST_F(SavePosTest, AppliesTheStoredPlacement) {
  // An empty or non-numeric field keeps the resource's value. Left 5000 lies beyond 1920 and top
  // 1080 is just outside, so both become 0. With width 400, left -500 ends at -100, off the
  // screen, and becomes 0, while -100 ends at 300 and stays. 2147483647 plus a width no longer
  // fits an int, yet must still count as off the screen.
  const struct {
    const char* stored;
    bool noPos, noSize;
    Bounds expected;
  } cases[] = {
      {"100,50,400,300", false, false, {100, 50, 400, 300}},
      {"100,50", false, false, {100, 50, 469, 379}},
      {"a,b,400,300", false, false, {315, 161, 400, 300}},
      {"100,,,300", false, false, {100, 161, 469, 300}},
      {"100,50,400,300", false, true, {100, 50, 469, 379}},
      {"100,50,400,300", true, false, {315, 161, 400, 300}},
      {"", false, false, {315, 161, 469, 379}},
      {"5000,50,400,300", false, false, {0, 50, 400, 300}},
      {"10,1080,400,300", false, false, {10, 0, 400, 300}},
      {"-500,50,400,300", false, false, {0, 50, 400, 300}},
      {"-100,50,400,300", false, false, {-100, 50, 400, 300}},
      {"10,-300,400,300", false, false, {10, 0, 400, 300}},
      {"2147483647,50,400,300", false, false, {0, 50, 400, 300}},
      {"-2147483648,50,400,300", false, false, {0, 50, 400, 300}},
  };
  for (const auto& c : cases) {
    Write("Pos", "Form1", c.stored);
    auto window = Window(c.noPos, c.noSize);
    EXPECT_EQ(BoundsOf(*window), c.expected) << c.stored << " noPos " << c.noPos;
    window->SetLeft(315);  // leave the resource placement for the next round
    window->SetTop(161);
    window->SetWidth(469);
    window->SetHeight(379);
  }
}

TEST_F(SavePosTest, ScreenTestsHoldWhateverNoPosSays) {
  ScriptedScreenSize narrow(300, 100);
  Write("Pos", "Form1", "1,1,400,300");
  // With noPos the form keeps 315,161, but both lie outside 300 by 100 and become 0. The stored
  // height 300 is first cut to 100 and then raised, so the smallest height wins over the screen.
  auto window = Window(true, false);
  // The size is bounded by the screen, and by the smallest usable height.
  EXPECT_EQ(BoundsOf(*window), (Bounds{0, 0, 300, TSavePos::kSmallestHeight}));
}

TEST_F(SavePosTest, AHandEditedSizeIsBoundedByTheSmallestUsableOneAndTheScreen) {
  const int w = TSavePos::kSmallestWidth, h = TSavePos::kSmallestHeight;
  const struct {
    const char* stored;
    Bounds expected;
  } cases[] = {
      {"100,100,-5,-5", {100, 100, w, h}},
      {"100,100,0,0", {100, 100, w, h}},
      {"0,0,30000,30000", {0, 0, 1920, 1080}},
      {"0,0,32767,32767", {0, 0, 1920, 1080}},
      {"10,20,2147483647,-2147483648", {10, 20, 1920, h}},
      {"10,20,1920,1080", {10, 20, 1920, 1080}},
      {"-100,50,-5,300", {-100, 50, w, 300}},
  };
  for (const auto& c : cases) {
    Write("Pos", "Form1", c.stored);
    EXPECT_EQ(BoundsOf(*Window()), c.expected) << c.stored;
  }
  // What is stored back opens the window as it showed.
  Write("Pos", "Form1", "100,100,-5,-5");
  // Made and destroyed at once: the destructor writes the corrected size, so -5,-5 comes back as
  // 160,120.
  Window().reset();
  EXPECT_EQ(Read("Pos", "Form1"), "100,100,160,120");
}

TEST_F(SavePosTest, NoEntryMakesNoScreenTest) {
  ScriptedScreenSize narrow(300, 100);
  EXPECT_EQ(BoundsOf(*Window()), (Bounds{315, 161, 469, 379}));
}

TEST_F(SavePosTest, StoresAtDestructionUnderTheInstanceName) {
  auto first = Window();
  // Both forms must be alive together, since the second gets the name Form1_1 only while Form1 is
  // taken. Creating them in the same order later gives them the same entries again.
  auto second = Window();
  second->SetLeft(-8);
  EXPECT_FALSE(Exists()) << "moving writes nothing";
  first.reset();
  second.reset();
  EXPECT_EQ(Read("Pos", "Form1"), "315,161,469,379");
  EXPECT_EQ(Read("Pos", "Form1_1"), "-8,161,469,379");
  // Each reopens where it was.
  first = Window();
  second = Window();
  EXPECT_EQ(BoundsOf(*second), (Bounds{-8, 161, 469, 379}));
  EXPECT_EQ(BoundsOf(*first), (Bounds{315, 161, 469, 379}));
}

TEST_F(SavePosTest, DesignStateNeitherReadsNorWrites) {
  Write("Pos", "Form1", "1,2,3,4");
  auto form = std::make_unique<TLambdaForm>("Form1", [&](TLambdaForm* f) {
    auto* saver = new TSavePos(f);
    saver->SetDesigning(true);
    saver->Ini()->SetIniName(Ini());
  });
  // The saver is the only component the lambda creates, so it is the first in the form's list.
  auto* saver = static_cast<TSavePos*>(form->Components()[0]);
  EXPECT_EQ(saver->PlacedForm(), nullptr);
  EXPECT_EQ(saver->AsString(), "");
  EXPECT_NE(BoundsOf(*form), (Bounds{1, 2, 3, 4}));
  form.reset();
  EXPECT_EQ(Read("Pos", "Form1"), "1,2,3,4");
}

TEST_F(SavePosTest, OwnerThatIsNoFormStoresAnEmptyTextUnderTheSaversName) {
  {
    TComponentOf<QObject> holder(nullptr);
    holder.SetName("Holder");
    auto* saver = new TSavePos(&holder);
    saver->SetName("SavePos1");
    saver->Ini()->SetIniName(Ini());
    saver->Loaded();
    EXPECT_EQ(saver->PlacedForm(), nullptr);
  }
  EXPECT_EQ(Read("Pos", "SavePos1"), "");
}

TEST_F(SavePosTest, FailedStoreInTheDestructorIsReported) {
  // Declared before the window, so that it is in place to catch the message box shown while the
  // window is destroyed.
  ScriptedMessageBoxes boxes;
  auto window = Window(false, false, Unwritable());
  window.reset();  // completes: the error does not leave the destructor
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Unable to write to " + Unwritable()});
}

}  // namespace
