/*
 * Checks reading and writing a string property of a QObject by name, with a default for what can't
 * be reached. Two small classes, one derived from the other, supply properties that differ in
 * case, type and level of inheritance.
 */
#include "kinicomp/namedprop.h"

#include <gtest/gtest.h>

namespace {

class Base : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Shadow READ Shadow CONSTANT)
  Q_PROPERTY(QString Inherited READ Inherited CONSTANT)

 public:
  QString Shadow() const { return "base"; }
  QString Inherited() const { return "inherited"; }
};

// SHADOW differs from the ancestor's Shadow only in case, which makes the search order visible.
class Derived : public Base {
  Q_OBJECT
  Q_PROPERTY(QString SHADOW READ Upper CONSTANT)
  Q_PROPERTY(QString AsString MEMBER text_)
  Q_PROPERTY(int Number MEMBER number_)

 public:
  QString Upper() const { return "derived"; }
  QString text_ = "text";
  int number_ = 7;
};

TEST(NamedStrProp, ReachesOnlyTheExactNameOfTheFirstMatch) {
  Derived d;
  d.setObjectName("obj");
  const struct {
    const char* name;
    const char* read;
    bool reached;
  } cases[] = {
      {"AsString", "text", true},
      {"asstring", "dflt", false},  // found ignoring case, not reached
      {"Number", "", true},         // reached, but no string
      {"Inherited", "inherited", true},
      {"objectName", "obj", true},  // an ancestor's property
      {"Shadow", "dflt", false},    // own class first: SHADOW hides the ancestor's Shadow
      {"SHADOW", "derived", true},
      {"Missing", "dflt", false},
  };
  // Each row reads before it writes, and no later row reads a property an earlier one changed.
  // SHADOW has no setter, yet the write counts as reached.
  for (const auto& c : cases) {
    EXPECT_EQ(ReadNamedStrProp(&d, c.name, "dflt"), c.read) << c.name;
    EXPECT_EQ(WriteNamedStrProp(&d, c.name, "new"), c.reached) << c.name;
  }
  EXPECT_EQ(d.text_, "new");
  // "new" is no number, so the int keeps its value.
  EXPECT_EQ(d.number_, 7);
  EXPECT_EQ(d.objectName(), "new");
  EXPECT_EQ(ReadNamedStrProp(nullptr, "AsString", "dflt"), "dflt");
  EXPECT_FALSE(WriteNamedStrProp(nullptr, "AsString", "x"));
}

TEST(NamedStrProp, CarriesBytesAsLatin1) {
  Derived d;
  // These bytes are not valid UTF-8, so a conversion through it would not return them unchanged.
  const std::string bytes = "\xe4\xb5\xff";
  WriteNamedStrProp(&d, "AsString", bytes);
  EXPECT_EQ(ReadNamedStrProp(&d, "AsString", ""), bytes);
}

}  // namespace

#include "namedprop_test.moc"
