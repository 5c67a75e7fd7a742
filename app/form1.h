#pragma once
// TForm1: a terminal window. It sends the typed text or hex bytes through its
// own serial link and shows every byte the link receives as text and as a hex
// dump, both kept until Clear.

#include <QTimer>

#include "app/byteviews.h"
#include "app/receivedbytes.h"
#include "platform/forms/form.h"

class TCom485;
class TPanel;
class TEdit;
class TButton;
class TSavePos;
class QSplitter;
class ViewMenu;

class TForm1 : public TForm {
  Q_OBJECT

 public:
  explicit TForm1(TComponent* owner);
  ~TForm1() override;

  TCom485* Link = nullptr;

  TPanel* Panel2 = nullptr;
  TEdit* EditSend = nullptr;
  TButton* ButtonSend = nullptr;
  TButton* ButtonOptions = nullptr;
  TEdit* EditHex = nullptr;
  TButton* ButtonSendHex = nullptr;
  TButton* ButtonClear = nullptr;
  TPanel* Panel1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  ByteHexView* LabelHex = nullptr;
  ByteTextView* Read = nullptr;
  QTimer* TimerRead = nullptr;
  TSavePos* SavePos = nullptr;
  // The views' context menu and their settings.
  ViewMenu* ViewOptions = nullptr;

  // What the views hold.
  const ReceivedBytes& Received() const { return received_; }

  void FormCreate(QObject* sender);
  void FormDestroy(QObject* sender);
  void ButtonSendClick(QObject* sender);
  void ButtonSendHexClick(QObject* sender);
  void ButtonClearClick(QObject* sender);
  void ButtonOptionsClick(QObject* sender);
  void TimerReadTimer(QObject* sender);

 private:
  void Resource();
  TButton* AddButton(const char* name, const char* caption, QRect bounds,
                     void (TForm1::*handler)(QObject*));
  void ViewsChanged();

  ReceivedBytes received_;
};
