#pragma once
// TCounter: a frame holding a caption panel at its left and a value display
// that fills the rest; shows one number with a fixed count of decimals.

#include <functional>
#include <memory>
#include <string>

#include "kinicomp/inisave.h"
#include "platform/forms/latin1.h"
#include "platform/forms/panel.h"

using TNotifyCounterEvent = std::function<void(QObject* sender, double& val)>;

class TCounter : public TPanel {
  Q_OBJECT
  Q_PROPERTY(double Value READ Value WRITE SetValue)
  Q_PROPERTY(int Desim READ Desim WRITE SetDesim)
  Q_PROPERTY(QString AsString READ AsStringQ WRITE SetAsStringQ)
  Q_PROPERTY(QString AsIniString READ AsIniStringQ WRITE SetAsIniStringQ)
  Q_PROPERTY(int AsInteger READ AsInteger WRITE SetAsInteger)
 public:
  explicit TCounter(TComponent* owner, QWidget* parent = nullptr);
  // Saves the value (an error goes to the default error report).
  ~TCounter() override;

  TIniSave* Ini() const { return ini_.get(); }

  int IniDesim = 0;                 // decimals added for the INI text
  TNotifyCounterEvent AfterChange;  // after every Value write, with a copy of the value

  TPanel* ValueDisplay() const { return display_; }
  TPanel* CaptionPanel() const { return label_; }

  // Stores, shows, saves when AutoSave is on, then calls AfterChange.
  virtual void SetValue(double value);
  virtual double Value() const;
  int Desim() const { return decimals_; }
  virtual void SetDesim(int decimals);  // and writes Value again
  virtual void IncValue(double step);   // Value + step
  virtual std::string AsString() const;
  virtual void SetAsString(const std::string& text);  // 0 when anything fails
  // The INI text (the binding's property): Desim + IniDesim decimals in the
  // stored form, '.' and no grouping, the same in every locale.
  virtual std::string AsIniString() const;
  // Reads the stored form and the grouped forms of earlier files; other text
  // as SetAsString.
  virtual void SetAsIniString(const std::string& text);
  virtual int AsInteger() const;         // truncated toward zero
  virtual void SetAsInteger(int value);  // ignored while loading

  // Redirected to the value display.
  virtual TAlignment Alignment() const;
  virtual void SetAlignment(TAlignment alignment);
  virtual TColor Color() const;
  virtual void SetColor(TColor color);
  virtual TBevelCut BevelInner() const;
  virtual void SetBevelInner(TBevelCut cut);
  virtual TBevelCut BevelOuter() const;
  virtual void SetBevelOuter(TBevelCut cut);
  virtual int BevelWidth() const;
  virtual void SetBevelWidth(int width);
  virtual Qt::CursorShape Cursor() const;
  virtual void SetCursor(Qt::CursorShape shape);  // this panel and the value display
  // Redirected to the caption panel.
  virtual std::string Caption() const;
  virtual void SetCaption(const std::string& caption);
  virtual TAlign LAlign() const;
  virtual void SetLAlign(TAlign align);  // edges only; always reapplies the label size
  virtual TAlignment LAlignment() const;
  virtual void SetLAlignment(TAlignment alignment);
  int LabelWidth() const { return labelWidth_; }
  virtual void SetLabelWidth(int width);
  int LabelHeight() const { return labelHeight_; }
  virtual void SetLabelHeight(int height);

  virtual const TNotifyEvent& OnClick() const;
  // Stores the handler and routes clicks on both inner panels to InnerClick.
  virtual void SetOnClick(TNotifyEvent handler);
  // Click of this panel, when it has an OnClick.
  virtual void InnerClick();

  // Ends loading, then loads the stored value.
  void Loaded() override;
  // Renames; an empty caption becomes the new name less as many characters
  // as the class prefix has, else the caption follows by CaptionAfterRename.
  void SetName(const std::string& name) override;

 private:
  QString AsStringQ() const { return ToQString(AsString()); }
  void SetAsStringQ(const QString& text) { SetAsString(FromQString(text)); }
  QString AsIniStringQ() const { return ToQString(AsIniString()); }
  void SetAsIniStringQ(const QString& text) { SetAsIniString(FromQString(text)); }
  // SetValue with what value gives, or 0 when anything in this fails.
  void SetValueOrZero(const std::function<double()>& value);

  int decimals_ = 0;
  double value_ = 0;
  TPanel* label_ = nullptr;
  int labelWidth_ = 0;
  int labelHeight_ = 12;
  TPanel* display_ = nullptr;
  std::unique_ptr<TIniSave> ini_;
};
