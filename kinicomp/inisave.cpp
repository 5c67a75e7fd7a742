/*
 * Moves one text between a component's named property and an INI entry. Load and Save work out key
 * and section, then ask OpenIni for the file and stop quietly when it gives none. Changed passes
 * through SaveIfLoaded to Save, so a component that is still loading writes nothing back.
 */
#include "kinicomp/inisave.h"

#include "kinicomp/namedprop.h"
#include "kinicomp/resolveininame.h"

TIniSave::TIniSave(TComponent* component) : component_(component) {}

// Taken from the class when asked: while the component is constructed its
// class is not yet the final one.
std::string TIniSave::DefaultGenName() const {
  if (!component_) return {};
  return component_->ClassName().substr(1, 20);
}

std::string TIniSave::GenName() const {
  // An empty name that was set still counts; KeyName then uses the whole component name.
  return genName_.value_or(DefaultGenName());
}

std::unique_ptr<TIniFile> TIniSave::OpenIni() {
  if (!component_ || component_->Designing()) return nullptr;
  if (iniSection_ == "-") return nullptr;
  return std::make_unique<TIniFile>(ResolveIniName(iniName_, ".ini"));
}

std::string TIniSave::KeyName() {
  if (!saveName_.empty()) return saveName_;
  if (!component_) return {};
  const std::string& name = component_->Name();
  const std::string gen = GenName();
  if (gen.empty()) return name;
  std::string key = name;
  // With GenName "CheckBoxIni", the name "CheckBoxIniSound" gives the key "Sound".
  if (const size_t p = key.find(gen); p != std::string::npos) key.erase(0, p + gen.size());
  // "CheckBoxIni1" would leave "1", which is below 0x40, so the whole name stays the key. The cast
  // keeps bytes from 0x80 up from comparing as negative.
  if (key.empty() || static_cast<unsigned char>(key.front()) < 0x40) key = name;
  return key;
}

std::string TIniSave::SectionName() {
  if (!iniSection_.empty()) return iniSection_;
  if (component_ && component_->Owner()) return component_->Owner()->Name() + "-Params";
  return {};
}

void TIniSave::Load() {
  const std::string key = KeyName();
  const std::string section = SectionName();
  std::string value;
  {
    // The file object is gone before SetAsString runs, whose property setter may lead to a Save
    // that opens the file itself.
    const auto file = OpenIni();
    if (!file) return;
    if (!section.empty() && !key.empty()) value = file->ReadString(section, key, "");
  }
  if (!value.empty()) SetAsString(value);
}

void TIniSave::Save() {
  const std::string value = AsString();
  const std::string key = KeyName();
  const std::string section = SectionName();
  const auto file = OpenIni();
  if (!file) return;
  if (!section.empty() && !key.empty()) file->WriteString(section, key, value);
}

void TIniSave::SaveIfLoaded() {
  if (component_ && !component_->Loading()) Save();
}

void TIniSave::Changed() {
  if (autoSave_) SaveIfLoaded();
}

std::string TIniSave::AsString() {
  return ReadNamedStrProp(component_ ? component_->Object() : nullptr, propName_, "");
}

void TIniSave::SetAsString(const std::string& text) {
  WriteNamedStrProp(component_ ? component_->Object() : nullptr, propName_, text);
}

bool TIniSave::StoreGenName() {
  return GenName() != DefaultGenName();
}

bool TIniSave::StorePropName() {
  return propName_ != "AsString";
}
