#pragma once
// TCheckBoxIni: a check box that keeps its state in the INI file. It loads the
// state when its form has loaded it and stores it at every change from then on
// (a click, or a State set by code); destroying it stores nothing. Its text is
// "0", "1" or "2" (unchecked, checked, grayed).

#include <memory>

#include "kinicomp/inisave.h"
#include "platform/forms/align.h"
#include "platform/forms/checkbox.h"

class TCheckBoxIni : public TCheckBox {
  Q_OBJECT
  Q_PROPERTY(QString AsString READ AsStringProperty WRITE SetAsStringProperty)

 public:
  // A box with its binding, AutoSave on.
  explicit TCheckBoxIni(TComponent* owner, QWidget* parent = nullptr);
  ~TCheckBoxIni() override;

  TIniSave* Ini() const { return ini_.get(); }
  // The box's alignment within its parent; alNone by default.
  TAlign Align() const { return AlignOf(this); }
  void SetAlign(TAlign align) { ::SetAlign(this, align); }

  // Sets State from an integer text, clamped to 0..2; a text that is no integer gives 0.
  virtual void SetAsString(const std::string& text);
  // "0", "1" or "2".
  virtual std::string AsString() const;

  // Ends loading, then loads the stored state.
  void Loaded() override;
  // Renames, then sets the caption by CaptionAfterRename.
  void SetName(const std::string& name) override;

 protected:
  // Runs OnClick, then stores the state when AutoSave is on and not loading.
  void Click() override;

 private:
  QString AsStringProperty() const;
  void SetAsStringProperty(const QString& text);

  std::unique_ptr<TIniSave> ini_;
};

// The caption of box after a rename from oldName to newName, given its caption:
// when the caption's first occurrence (ASCII case ignored) ends oldName and the
// part of oldName before it begins newName, newName without that part;
// otherwise the caption without a leading class name (without its first
// character), or the caption as it is.
std::string CaptionAfterRename(const TComponent& box, const std::string& newName,
                               const std::string& oldName, const std::string& caption);
