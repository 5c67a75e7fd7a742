#include "terminal/sendtext.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "numtext/numtext.h"
#include "platform/forms/dialogs.h"

namespace {

// The text of the box the default error report shows for error, read from
// Qt's box as a person sees it.
QString ReportShown(std::exception_ptr error) {
  QString shown;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->done(QDialog::Accepted);
    }
  });
  poll.start(20);
  ReportException(error);
  return shown;
}

TEST(HexToSend, ReadsPairsBetweenSeparators) {
  const std::pair<std::string, std::string> cases[] = {
      {"0d 0a", "\r\n"}, {"0d0a", "\r\n"},         {"$0d,$0a", "\r\n"},
      {"0D|0A", "\r\n"}, {"0d;0a/ff", "\r\n\xff"}, {"1", ""},
      {"", ""},          {"0d 0a 1", "\r\n"},      {"abc", "\xab"},
      {"  $$", ""},
  };
  for (const auto& [text, bytes] : cases)
    EXPECT_EQ(HexToSend(text), bytes) << text;
}

TEST(HexToSend, KeepsTheFirst255Bytes) {
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += "41 ";
  EXPECT_EQ(HexToSend(text), std::string(255, 'A'));
}

TEST(HexToSend, ABadPairNamesItselfAndSendsNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"0d 5 0a", "'$5 ' is not a valid integer value"},
      {"0x0d", "'$0x' is not a valid integer value"},
      {"zz", "'$zz' is not a valid integer value"},
  };
  for (auto [text, message] : cases) {
    try {
      HexToSend(text);
      ADD_FAILURE() << "no error for " << text;
    } catch (const ConvertError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

TEST(TextToSend, CutsAt255Bytes) {
  for (TextEncoding encoding : {TextEncoding::Latin1, TextEncoding::Utf8}) {
    EXPECT_EQ(TextToSend("", encoding), "");
    EXPECT_EQ(TextToSend("Kissa", encoding), "Kissa");
    EXPECT_EQ(TextToSend(std::string(300, 'k'), encoding).size(), 255u);
  }
  // UTF-8 never sends part of a character: 127 two-byte characters fit, the 128th not.
  std::string umlauts;
  for (int i = 0; i < 200; ++i)
    umlauts += "\xC3\xA4";
  EXPECT_EQ(TextToSend("x" + umlauts, TextEncoding::Utf8), "x" + umlauts.substr(0, 254));
  // Nothing after a character that did not fit: what goes out is a prefix of the text.
  const std::string a253 = std::string(1, '\0') + std::string(253, 'a');
  EXPECT_EQ(TextToSend(a253 + "\xC3\xA9"
                              "b",
                       TextEncoding::Utf8),
            a253);
}

TEST(TextToSend, EncodesTheEditsTextOrRefusesWhatLatin1CannotHold) {
  const std::string text =
      "Gr\xC3\xBC\xC3\x9F"
      "e";  // "Grüße"
  EXPECT_EQ(TextToSend(text, TextEncoding::Latin1),
            "Gr\xFC\xDF"
            "e");
  EXPECT_EQ(TextToSend(text, TextEncoding::Utf8), text);
  EXPECT_EQ(TextToSend(std::string("a\0b", 3), TextEncoding::Latin1), std::string("a\0b", 3));

  const std::pair<std::string, std::string> refused[] = {
      {text + " \xE2\x82\xAC"
              "1 \xCE\xA9",
       "\"\xE2\x82\xAC\" (U+20AC)"},  // "Grüße €1 Ω"
      {std::string(300, 'k') + "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\" (U+1F600)"},
  };
  for (const auto& [edit, named] : refused) {
    try {
      TextToSend(edit, TextEncoding::Latin1);
      ADD_FAILURE() << "sent " << edit;
    } catch (const UnsendableText& e) {
      EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
    }
  }
}

// The box names the character as it was typed, not its UTF-8 bytes as Latin-1.
TEST(TextToSend, TheRefusalShowsTheCharacterAsTyped) {
  std::exception_ptr refusal;
  try {
    TextToSend("5\xE2\x82\xAC", TextEncoding::Latin1);  // "5€"
  } catch (...) {
    refusal = std::current_exception();
  }
  ASSERT_TRUE(refusal);
  const QString shown = ReportShown(refusal);
  EXPECT_TRUE(shown.startsWith(QString::fromUtf8("Cannot send \"\u20AC\" (U+20AC)")))
      << shown.toStdString();
  // Any other error's message is a byte text: Latin-1.
  EXPECT_EQ(ReportShown(std::make_exception_ptr(std::runtime_error("Gr\xFC\xDF"))),
            QString::fromUtf8("Gr\u00FC\u00DF"));
}

}  // namespace
