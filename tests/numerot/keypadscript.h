#pragma once
// Plays the user of the keypad dialog in tests: a script runs inside the
// dialog's modal loop of the next question, so the real AskNumber runs.
//
//   AnswerNextQuestion([](TFormNumerot& f) { TypeKeys(f, "4\r"); });
//   EXPECT_TRUE(param->AskValue());

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "numerot/formnumerot.h"

using KeypadScript = std::function<void(TFormNumerot&)>;

// Runs script once the next question is shown; a question that the script
// leaves open is cancelled and reported as a failure.
inline void AnswerNextQuestion(KeypadScript script) {
  TFormNumerot& form = TFormNumerot::Instance();
  QTimer::singleShot(0, &form, [script = std::move(script)] {
    TFormNumerot& f = TFormNumerot::Instance();
    if (!f.isVisible() || !f.Asking()) {
      ADD_FAILURE() << "no question was asked";
      return;
    }
    script(f);
    if (f.isVisible() && f.ModalResult() == mrNone) {
      ADD_FAILURE() << "the script left the question open";
      f.SetModalResult(mrCancel);
    }
  });
}

// The control that has the dialog's focus, else the dialog.
inline QWidget* KeypadKeyTarget(TFormNumerot& f) {
  QWidget* w = f.focusWidget();
  return w && w->isVisible() ? w : &f;
}

// Types keys as a user would: '\b' is Backspace, '\x7f' Delete, '\r' Enter and
// '\x1b' Escape; any other character is typed as it is.
inline void TypeKeys(TFormNumerot& f, const std::string& keys) {
  for (char k : keys) {
    QWidget* target = KeypadKeyTarget(f);
    switch (k) {
      case '\b':
        QTest::keyClick(target, Qt::Key_Backspace);
        break;
      case '\x7f':
        QTest::keyClick(target, Qt::Key_Delete);
        break;
      case '\r':
        QTest::keyClick(target, Qt::Key_Return);
        break;
      case '\x1b':
        QTest::keyClick(target, Qt::Key_Escape);
        break;
      default:
        QTest::keyClick(target, k);
    }
  }
}

// Answers the next question by typing keys, which should end it ("12\r").
inline void AnswerNextQuestionWith(const std::string& keys) {
  AnswerNextQuestion([keys](TFormNumerot& f) { TypeKeys(f, keys); });
}

// Fails the test if a question is asked before the events now pending have
// run; call it before the code under test and nothing after it.
inline void ExpectNoQuestion() {
  QTimer::singleShot(0, &TFormNumerot::Instance(), [] {
    TFormNumerot& f = TFormNumerot::Instance();
    if (!f.isVisible()) return;
    ADD_FAILURE() << "a question was asked";
    f.SetModalResult(mrCancel);
  });
}
