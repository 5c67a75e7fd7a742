#pragma once
// TSavePos: a non-visual component that keeps its form's placement in the INI
// file, section "Pos", key the form's instance name. It applies the stored
// placement when the form has loaded it and stores the form's placement when
// it is destroyed with the form. The placement text is
// "left,top,width,height" of the form's outer bounds.

#include <memory>

#include "kinicomp/inisave.h"
#include "platform/forms/form.h"

class TSavePos : public TComponentOf<QObject> {
  Q_OBJECT
  Q_PROPERTY(QString AsString READ AsStringProperty WRITE SetAsStringProperty)

 public:
  // The smallest outer size a stored placement gives a form: its title bar
  // and a part of its controls show.
  static constexpr int kSmallestWidth = 160;
  static constexpr int kSmallestHeight = 120;

  // A saver with its binding: AutoSave on, section "Pos".
  explicit TSavePos(TComponent* owner);
  // Stores the placement; an error goes to the default error report.
  ~TSavePos() override;

  TIniSave* Ini() const { return ini_.get(); }
  // When true the stored position is not applied.
  bool NoPos() const { return noPos_; }
  void SetNoPos(bool noPos) { noPos_ = noPos; }
  // When true the stored size is not applied.
  bool NoSize() const { return noSize_; }
  void SetNoSize(bool noSize) { noSize_ = noSize; }
  // The form placed: the owner when it is a form, from Loaded on.
  TForm* PlacedForm() const { return form_; }

  // The form's placement text; empty in design state or with no form placed.
  virtual std::string AsString() const;
  // Moves and sizes the form by the text: a missing or non-integer field keeps
  // that dimension; a size is kept within the smallest usable one and the
  // available screen. Then a form at or beyond the primary screen's right or
  // bottom edge, or wholly left of or above its origin, comes back to 0.
  virtual void SetAsString(const std::string& text);

  // Ends loading, takes the owner as the placed form and applies its stored placement.
  void Loaded() override;

 private:
  QString AsStringProperty() const;
  void SetAsStringProperty(const QString& text);
  void KeepOnScreen();

  TForm* form_ = nullptr;
  std::unique_ptr<TIniSave> ini_;
  bool noPos_ = false;
  bool noSize_ = false;
};
