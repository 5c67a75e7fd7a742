#pragma once
// Test helpers for persisted components: a temporary INI file, and a form
// whose resource function is given to its constructor.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/forms/form.h"
#include "platform/forms/inifile.h"

class TLambdaForm : public TForm {
 public:
  TLambdaForm(const std::string& resourceName, const std::function<void(TLambdaForm*)>& resource,
              TComponent* owner = nullptr)
      : TForm(owner) {
    InitForm(resourceName, [&] { resource(this); });
  }
};

class IniFixture : public ::testing::Test {
 protected:
  // The INI file's name; it holds a '/', so bindings use it as it is.
  std::string Ini() const { return dir_.filePath("test.ini").toStdString(); }
  std::string Read(const std::string& section, const std::string& key) const {
    return TIniFile(Ini()).ReadString(section, key, "<absent>");
  }
  void Write(const std::string& section, const std::string& key, const std::string& value) const {
    TIniFile(Ini()).WriteString(section, key, value);
  }
  std::string Content() const {
    std::ifstream in(Ini(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists() const { return std::ifstream(Ini()).good(); }
  // A name for the INI file whose directory does not exist: every write fails.
  std::string Unwritable() const { return dir_.filePath("missing/test.ini").toStdString(); }

  QTemporaryDir dir_;
};
