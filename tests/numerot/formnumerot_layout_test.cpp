// Renders the numeric input dialog offscreen to a PNG beside the test binary
// and checks the geometry of its layout.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTimer>
#include <cstdlib>

#include "kComp/counter.h"
#include "numerot/formnumerot.h"
#include "platform/forms/spinbutton.h"
#include "support/separators.h"

namespace {

// Geometry relative to the form.
QRect OnForm(QWidget* w) {
  // Mapping to the window gives one common origin; geometry() alone is relative to the parent, and
  // the panels are nested.
  return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// The style may shade a fill slightly.
bool Near(const QColor& a, const QColor& b) {
  // Each channel may differ by up to 4, so (0, 4, 251) still passes for pure blue.
  return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 &&
         std::abs(a.blue() - b.blue()) <= 4;
}

// AskNumber does not return until the dialog closes, so the grab is queued first and runs from the
// event loop once the question is up. The cancel inside the timer ends the question; without it
// the call would wait for a user. It also keeps the captured image valid, since the function
// cannot return before the timer has run.
QImage RenderDuringQuestion() {
  QImage image;
  TFormNumerot& f = TFormNumerot::Instance();
  QTimer::singleShot(0, &f, [&f, &image] {
    image = f.grab().toImage();
    f.SetModalResult(mrCancel);
  });
  double v = 9600;
  AskNumber("Baud", v, 0, 1, 99999);
  return image;
}

TEST(FormNumerotLayout, RendersToPngWithTheKeysWhereLaidOut) {
  SeparatorScope separators('.', ',');
  const QImage image = RenderDuringQuestion();
  const QString path = QDir(VARVIK_SCREENSHOT_DIR).filePath("formnumerot.png");
  ASSERT_TRUE(image.save(path)) << path.toStdString();
  // A grab is scaled by the device pixel ratio, so this size holds at a ratio of 1.
  EXPECT_EQ(image.size(), QSize(420, 457));

  // The single form instance outlives the question, so its geometry can still be measured after
  // the cancel.
  TFormNumerot& f = TFormNumerot::Instance();
  EXPECT_EQ(f.size(), QSize(420, 457));
  EXPECT_EQ(OnForm(f.PanelKysymys), QRect(0, 0, 420, 137));
  EXPECT_EQ(f.PanelKysymysTeksti->height(), 64);
  EXPECT_EQ(f.PanelSyotto->height(), 71);
  // The two strips touch: 64 + 71 = 135, which leaves 2 of the 137 pixels of PanelKysymys for its
  // edges.
  EXPECT_EQ(f.PanelKysymysTeksti->y() + 64, f.PanelSyotto->y());
  EXPECT_EQ(f.LabelPrompt->geometry(), f.PanelKysymysTeksti->ClientRect());
  EXPECT_EQ(f.ErrorOver->size(), QSize(97, 17));
  EXPECT_EQ(f.CounterOrig->size(), QSize(97, 33));
  EXPECT_EQ(f.ErrorUnder->width(), 97);
  EXPECT_LT(f.ErrorOver->geometry().bottom(), f.CounterOrig->y());
  EXPECT_LT(f.CounterOrig->geometry().bottom(), f.ErrorUnder->y());
  EXPECT_EQ(f.LabelTo->text(), "=>");
  EXPECT_LT(f.CounterOrig->geometry().right(), f.LabelTo->x());
  EXPECT_LT(f.LabelTo->geometry().right(), f.EditLuku->x());
  EXPECT_EQ(f.EditLuku->size(), QSize(193, 42));
  EXPECT_TRUE(f.EditLuku->isReadOnly());
  EXPECT_EQ(f.SpinButtonLuku->width(), 57);
  EXPECT_EQ(f.SpinButtonLuku->geometry().right(), f.PanelSyotto->ClientRect().right());
  EXPECT_EQ(f.SpinButtonLuku->height(), f.PanelSyotto->ClientRect().height());
  EXPECT_EQ(OnForm(f.PanelNumerot).top(), 137);
  // QRect::bottom() is the last row inside, so 137 to 456 makes 320 rows and fills the form's 457.
  EXPECT_EQ(OnForm(f.PanelNumerot).bottom(), 456);

  // Positions are relative to GroupBoxNumerot. The digit columns are 72 apart and the rows 64,
  // which leaves gaps of 13 and 17 pixels around keys of 59 by 47; the height is the same for the
  // whole table.
  struct Key {
    TButton* button;
    const char* caption;
    int x, y, w;
  };
  // clang-format off
  const Key keys[] = {
      {f.Button7, "7", 16, 16, 59},
      {f.Button8, "8", 88, 16, 59},
      {f.Button9, "9", 160, 16, 59},
      {f.ButtonDiv, "/", 240, 16, 59},
      {f.ButtonCancel, "Cancel", 320, 16, 65},
      {f.Button4, "4", 16, 80, 59},
      {f.Button5, "5", 88, 80, 59},
      {f.Button6, "6", 160, 80, 59},
      {f.ButtonMul, "x", 240, 80, 59},
      {f.ButtonBS, "<=", 320, 80, 65},
      {f.Button1, "1", 16, 144, 59},
      {f.Button2, "2", 88, 144, 59},
      {f.Button3, "3", 160, 144, 59},
      {f.ButtonMiinus, "-", 240, 144, 59},
      {f.ButtonResult, "=", 320, 144, 65},
      {f.Button0, "0", 16, 208, 59},
      {f.ButtonSign, "+/-", 88, 208, 59},
      {f.ButtonDes, ".", 160, 208, 59},
      {f.ButtonPlus, "+", 240, 208, 59},
      {f.ButtonOK, "OK", 320, 208, 65},
  };
  // clang-format on
  for (const Key& k : keys) {
    SCOPED_TRACE(k.caption);
    EXPECT_EQ(k.button->parentWidget(), f.GroupBoxNumerot);
    EXPECT_EQ(k.button->text(), k.caption);
    EXPECT_EQ(k.button->geometry(), QRect(k.x, k.y, k.w, 47));
  }

  // Colours as painted: the blue input strip and the teal key area.
  const QPoint strip(OnForm(f.EditLuku).right() + 5, OnForm(f.EditLuku).top());
  // The sample lies 5 pixels right of the edit field, on the bare strip.
  EXPECT_TRUE(Near(image.pixelColor(strip), QColor(0, 0, 255)));
  EXPECT_TRUE(Near(image.pixelColor(200, 420), QColor(0, 128, 128)));
}

}  // namespace
