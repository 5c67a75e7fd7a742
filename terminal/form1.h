#pragma once
// TForm1: a terminal window. It sends the typed text or hex bytes through its
// own serial link and shows every byte the link receives as text and as a hex
// dump, both kept until Clear. It reads its port when bytes arrive and
// repaints the views when due (at most about 30 times a second); its bottom
// row holds the repeat control and the status line, which tells the port's
// state and traffic. It can repeat a send and capture what it receives to
// files.

#include "intake/intake.h"
#include "platform/forms/form.h"
#include "received/receivedbytes.h"
#include "views/byteviews.h"

class TCom485;
class TPanel;
class TEdit;
class TButton;
class TSavePos;
class QSplitter;
class ViewMenu;
class PortReader;
struct ReceivedPiece;
class PacedAction;
class StatusLine;
class RepeatControl;
struct StatusFacts;
class CaptureControl;
class DecodeControl;
class DeviceControl;
class SlaveDialog;
class QCheckBox;
class QAction;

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
  // The bottom row: the status line, then +CRC (AppendCrc= in "<name>-Send":
  // Send Hex appends the Modbus CRC) and the repeat control at its right end.
  QWidget* StatusRow = nullptr;
  QCheckBox* AppendCrc = nullptr;
  RepeatControl* Repeat = nullptr;
  StatusLine* Status = nullptr;
  TSavePos* SavePos = nullptr;
  // The views' context menu and their settings.
  ViewMenu* ViewOptions = nullptr;
  // Made with the link: reads the port as bytes arrive, and captures them.
  PortReader* Reader = nullptr;
  CaptureControl* Capture = nullptr;
  // Protocol decoding: a pane of decoded frames and the counts per device.
  DecodeControl* Decode = nullptr;
  // The window as a device: a Modbus slave or answer rules (see DeviceControl).
  DeviceControl* Device = nullptr;
  // The device's settings, table and fault, edited (Ctrl+Shift+T, in the views' menu).
  SlaveDialog* Slave = nullptr;
  // "&Timeline..." (Ctrl+Shift+L, in the views' menu): the program's timeline
  // window, which whoever owns it opens on this action.
  QAction* TimelineAction = nullptr;

  // What the views hold.
  const ReceivedBytes& Received() const { return intake_.Bytes(); }
  // Where every read of the link goes: the views' bytes, the decoding, the device, the capture.
  Intake& ReceivePath() { return intake_; }
  // Whether received bytes wait for the views' next repaint.
  bool ViewsPending() const;

  void FormCreate(QObject* sender);
  void FormDestroy(QObject* sender);
  void ButtonSendClick(QObject* sender);
  void ButtonSendHexClick(QObject* sender);
  void ButtonClearClick(QObject* sender);
  void ButtonOptionsClick(QObject* sender);

 private:
  void Resource();
  TButton* AddButton(const char* name, const char* caption, QRect bounds,
                     void (TForm1::*handler)(QObject*));
  void ViewsChanged();
  // Takes what the link received into the intake, then repaints.
  void TakeReceived();
  StatusFacts CurrentStatus() const;
  void AddStatusRow();
  void AttachAppendCrc(const std::string& ini);

  Intake intake_;
  PacedAction* viewsRefresh_ = nullptr;
};
