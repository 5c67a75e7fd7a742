/*
 * Exercises the binding that keeps a component's text property in an INI file: how its key and
 * section are derived, and when it loads, saves or stays away from the file. A small component
 * with one text property and its own binding stands in for a real control. The fixture binds such
 * components to a test file, then reads and writes that file directly, so each result is checked
 * apart from the binding. Forms matter throughout, because the default section comes from the form
 * that owns the component.
 */
#include "kinicomp/inisave.h"

#include <gtest/gtest.h>

#include "kinicomp/checkboxini.h"
#include "kinicomp/inifixture.h"
#include "platform/forms/scriptedmessages.h"

namespace {

// A persisted value as the binding sees it: a text property and its binding.
class TValue : public TComponentOf<QObject> {
  Q_OBJECT
  Q_PROPERTY(QString AsString MEMBER text)

 public:
  explicit TValue(TComponent* owner, const std::string& name = "") : TComponentOf(owner) {
    SetName(name);
  }
  // Starts as "form" so that a test can tell an untouched value from a loaded or an empty one.
  QString text = "form";
  TIniSave ini{this};
};

class TAVeryLongComponentClassName : public TComponentOf<QObject> {
  Q_OBJECT

 public:
  using TComponentOf::TComponentOf;
};

// The key is what follows the generic name inside the component name, even mid-name: MyParamX
// gives X. The whole name is kept if the rest is empty or starts with a digit or a space, if the
// case differs, or if the generic name is empty.
TEST(IniSave, KeysFromNameAndGenName) {
  TLambdaForm form("Com485", [](TLambdaForm*) {});
  const struct {
    const char* gen;
    const char* name;
    const char* key;
  } cases[] = {
      {"Param", "ParamBaud", "Baud"},
      {"Param", "ParamPort", "Port"},
      {"Param", "MyParamX", "X"},
      {"Param", "Param1", "Param1"},
      {"Param", "Param", "Param"},
      {"Param", "Param_X", "_X"},
      {"Param", "Param X", "Param X"},
      {"param", "ParamBaud", "ParamBaud"},
      {"kCheckBox", "CBSetDTR", "CBSetDTR"},
      {"kCheckBox", "kCheckBox1", "kCheckBox1"},
      {"Counter", "CounterOrig", "Orig"},
      {"", "CounterOrig", "CounterOrig"},
  };
  for (const auto& c : cases) {
    TValue v(nullptr, c.name);
    v.ini.SetGenName(c.gen);
    EXPECT_EQ(v.ini.KeyName(), c.key) << c.gen << " " << c.name;
  }
  TValue v(&form, "ParamBaud");
  v.ini.SetGenName("Param");
  // An explicit save name wins over the derived key, which would be Baud here.
  v.ini.SetSaveName("Fixed");
  EXPECT_EQ(v.ini.KeyName(), "Fixed");
  EXPECT_EQ(v.ini.SectionName(), "Com485-Params");
  // An explicit section replaces the whole default, so no "-Params" is appended. Without an owning
  // form the default section is empty.
  v.ini.SetIniSection("Pos");
  EXPECT_EQ(v.ini.SectionName(), "Pos");
  EXPECT_EQ(TValue(nullptr, "X").ini.SectionName(), "");
}

// The generic name defaults to the class name without its leading T. The Store checks turn true
// once a name differs from its default.
TEST(IniSave, DefaultsAfterConstruction) {
  TValue v(nullptr);
  EXPECT_FALSE(v.ini.AutoSave());
  EXPECT_EQ(v.ini.PropName(), "AsString");
  EXPECT_EQ(v.ini.GenName(), "Value");
  EXPECT_FALSE(v.ini.StoreGenName());
  EXPECT_FALSE(v.ini.StorePropName());
  v.ini.SetGenName("Param");
  v.ini.SetPropName("AsIniString");
  EXPECT_TRUE(v.ini.StoreGenName());
  EXPECT_TRUE(v.ini.StorePropName());

  // The derived name is cut to 20 characters after the T is dropped.
  TAVeryLongComponentClassName longName(nullptr);
  EXPECT_EQ(TIniSave(&longName).GenName(), "AVeryLongComponentCl");
  TCheckBoxIni box(nullptr);
  EXPECT_EQ(box.Ini()->GenName(), "CheckBoxIni");
  EXPECT_TRUE(box.Ini()->AutoSave());
  EXPECT_EQ(box.Ini()->PropName(), "AsString");
  EXPECT_EQ(box.Align(), alNone);
}

class IniSaveFile : public IniFixture {
 protected:
  std::unique_ptr<TLambdaForm> Form(const std::string& resourceName) {
    return std::make_unique<TLambdaForm>(resourceName, [](TLambdaForm*) {});
  }
  // A value on form, bound to the test file.
  TValue* Value(TComponent* form, const std::string& name) {
    // The form owns the value, so tests don't delete it; with a null form the caller must. The
    // generic name is set because the default, Value, would not shorten ParamBaud to Baud.
    auto* v = new TValue(form, name);
    v->ini.SetIniName(Ini());
    v->ini.SetGenName("Param");
    return v;
  }
};

TEST_F(IniSaveFile, SaveAndLoadThroughTheDerivedEntry) {
  auto form = Form("Com485");
  TValue* v = Value(form.get(), "ParamBaud");
  v->text = "9,600";
  v->ini.Save();
  EXPECT_EQ(Read("Com485-Params", "Baud"), "9,600");
  v->text = "";
  v->ini.Save();  // an empty value is written too
  EXPECT_EQ(Read("Com485-Params", "Baud"), "");
  v->text = "form";
  v->ini.Load();  // an empty entry leaves the value
  EXPECT_EQ(v->text, "form");
  Write("Com485-Params", "Baud", "19200");
  v->ini.Load();
  EXPECT_EQ(v->text, "19200");
  TValue* absent = Value(form.get(), "ParamPort");
  absent->ini.Load();
  EXPECT_EQ(absent->text, "form");
}

TEST_F(IniSaveFile, PropNameInAnotherCaseReachesNothing) {
  auto form = Form("Com485");
  TValue* v = Value(form.get(), "ParamBaud");
  v->ini.SetPropName("asstring");
  Write("Com485-Params", "Baud", "19200");
  v->ini.Load();
  EXPECT_EQ(v->text, "form");
  // Save still writes although the property isn't reached, and what it writes is empty: the 19200
  // stored above is replaced.
  v->ini.Save();
  EXPECT_EQ(Read("Com485-Params", "Baud"), "");
}

TEST_F(IniSaveFile, DashAndDesignStateTouchNoFile) {
  auto form = Form("Com485");
  TValue* off = Value(form.get(), "ParamBaud");
  off->ini.SetIniSection("-");
  TValue* designed = Value(form.get(), "ParamPort");
  designed->SetDesigning(true);
  for (TValue* v : {off, designed}) {
    EXPECT_EQ(v->ini.OpenIni(), nullptr);
    v->ini.Save();
    v->ini.Load();
  }
  EXPECT_EQ(off->ini.SectionName(), "-");
  EXPECT_FALSE(Exists());
  // A binding that reaches the file with no section or key writes nothing.
  TValue* orphan = Value(nullptr, "ParamX");
  // The key would be X, but with no form there is no section.
  orphan->ini.Save();
  delete orphan;
  EXPECT_FALSE(Exists());
}

TEST_F(IniSaveFile, ChangedSavesOnlyWithAutoSaveOutsideLoading) {
  std::unique_ptr<TLambdaForm> form;
  // The lambda runs while the form is still being built, so it must use f; the outer pointer is
  // not set yet.
  form = std::make_unique<TLambdaForm>("Com485", [&](TLambdaForm* f) {
    TValue* v = Value(f, "ParamBaud");
    v->ini.SetAutoSave(true);
    v->ini.Changed();  // loading: nothing
    v->ini.SaveIfLoaded();
  });
  EXPECT_FALSE(Exists());
  // The value made in the lambda is the form's first component.
  auto* v = static_cast<TValue*>(form->Components().front());
  v->ini.SetAutoSave(false);
  v->ini.Changed();
  EXPECT_FALSE(Exists());
  v->ini.SetAutoSave(true);
  v->ini.Changed();
  EXPECT_EQ(Read("Com485-Params", "Baud"), "form");
}

// Both forms are alive at once, so the second gets its own name, Com485_1, and the two ports don't
// overwrite each other.
TEST_F(IniSaveFile, TwoInstancesOfAFormKeepSeparateSections) {
  auto first = Form("Com485");
  auto second = Form("Com485");
  Value(first.get(), "ParamPort")->text = "3";
  Value(second.get(), "ParamPort")->text = "4";
  for (auto* f : {first.get(), second.get()})
    static_cast<TValue*>(f->Components()[0])->ini.Save();
  EXPECT_EQ(Read("Com485-Params", "Port"), "3");
  EXPECT_EQ(Read("Com485_1-Params", "Port"), "4");
}

TEST_F(IniSaveFile, FailedWriteReachesTheCaller) {
  auto form = Form("Com485");
  TValue* v = Value(form.get(), "ParamBaud");
  v->ini.SetIniName(Unwritable());
  try {
    v->ini.Save();
    // Reached only if Save returns normally; FAIL then leaves the test.
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + Unwritable());
  }
}

TEST(CaptionAfterRename, StripsTheClassNameOfTheBox) {
  TCheckBoxIni box(nullptr);
  // The name after the rename comes first, then the one before it, then the caption. The caption
  // becomes what follows the class name, matched ignoring case; CBA doesn't contain it, so the
  // caption stays.
  EXPECT_EQ(CaptionAfterRename(box, "CheckBoxIni1", "", "CheckBoxIni1"), "1");
  EXPECT_EQ(CaptionAfterRename(box, "checkboxiniA", "CheckBoxIni1", "1"), "A");
  EXPECT_EQ(CaptionAfterRename(box, "CBA", "CheckBoxIni1", "1"), "1");
  EXPECT_EQ(CaptionAfterRename(box, "X", "Y", ""), "");
  // The tail after N is 300 characters long and the caption is cut to 200.
  const std::string longTail(300, 'z');
  EXPECT_EQ(CaptionAfterRename(box, "N" + longTail, "N1", "1"), std::string(200, 'z'));
}

}  // namespace

#include "inisave_test.moc"
