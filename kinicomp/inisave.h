#pragma once
// TIniSave: the binding of one component's value, as text, to one entry of the
// program's INI file. The value travels through a named string property of the
// bound component (PropName, by default "AsString"). Section and key derive
// from the component's owner and name unless set. Every Load and Save opens the
// file anew; nothing is cached.
//
// An owner creates the binding in its constructor, calls Load from its Loaded
// (after the inherited one), and Changed, SaveIfLoaded or Save when its value
// changes or in its destructor.

#include <memory>
#include <optional>
#include <string>

#include "platform/forms/component.h"
#include "platform/forms/inifile.h"

class TIniSave {
 public:
  // A binding of component (not owned, never null).
  explicit TIniSave(TComponent* component);
  virtual ~TIniSave() = default;
  TIniSave(const TIniSave&) = delete;
  TIniSave& operator=(const TIniSave&) = delete;

  bool AutoSave() const { return autoSave_; }
  void SetAutoSave(bool autoSave) { autoSave_ = autoSave; }
  // The key when set; empty: derived by KeyName.
  const std::string& SaveName() const { return saveName_; }
  void SetSaveName(const std::string& name) { saveName_ = name; }
  // The INI file's name as configured; empty: named after the program.
  const std::string& IniName() const { return iniName_; }
  void SetIniName(const std::string& name) { iniName_ = name; }
  // The section when set; empty: derived by SectionName; "-": the binding is off.
  const std::string& IniSection() const { return iniSection_; }
  void SetIniSection(const std::string& section) { iniSection_ = section; }
  // The bound component's string property that carries the value.
  const std::string& PropName() const { return propName_; }
  void SetPropName(const std::string& name) { propName_ = name; }
  // The generic part of the name that KeyName cuts off; by default the bound
  // component's class name without its first character, at most 20 characters.
  std::string GenName() const;
  void SetGenName(const std::string& name) { genName_ = name; }
  TComponent* Component() const { return component_; }

  // A new INI file object; none in design state or with IniSection "-".
  virtual std::unique_ptr<TIniFile> OpenIni();
  // SaveName, else the name without its part up to and with GenName (case
  // counts); the whole name when that leaves nothing or a character below '@'.
  virtual std::string KeyName();
  // IniSection, else the owner's name + "-Params", else empty.
  virtual std::string SectionName();
  // Applies a non-empty stored text through the property.
  virtual void Load();
  // Writes the property's text, empty included. Throws IniWriteError.
  virtual void Save();
  // Save unless the component is loading.
  virtual void SaveIfLoaded();
  // SaveIfLoaded when AutoSave is on.
  virtual void Changed();
  // The bound property's text; empty when it cannot be reached.
  virtual std::string AsString();
  virtual void SetAsString(const std::string& text);
  // Whether GenName differs from its default.
  virtual bool StoreGenName();
  // Whether PropName differs from "AsString".
  virtual bool StorePropName();

 private:
  std::string DefaultGenName() const;

  bool autoSave_ = false;
  std::string saveName_;
  std::string iniName_;
  std::string iniSection_;
  std::string propName_ = "AsString";
  std::optional<std::string> genName_;  // none: the default, from the finished class
  TComponent* component_;
};
