#pragma once
// TCom485: one serial link, which is at the same time its small settings
// dialog. The port number and the baud rate are the values of two keypad
// parameters on the dialog, the seven transmit options its check boxes; the
// link reads them whenever it needs a setting.

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com485/diagnostics.h"
#include "com485/receivequeue.h"
#include "com485/sendsteps.h"
#include "platform/forms/form.h"
#include "platform/serial/serialport.h"
#include "platform/serial/threadpriority.h"

// What the link has moved since OpenPort last began.
struct LinkTraffic {
  std::uint64_t bytesReceived = 0;  // every byte read from the port, the echo's too
  std::uint64_t bytesSent = 0;
  std::uint64_t echoErrors = 0;  // sends whose echo check found a mismatch
};

// The last send, from which a response is timed.
struct SendMark {
  std::string data;       // the bytes given to the port
  bool echoRead = false;  // the echo check took the echo off the line
  // Just before the write.
  std::chrono::steady_clock::time_point begin;
  // The end of the write, or the transmitter running empty when the send waited for it.
  std::chrono::steady_clock::time_point end;
};

// The link's time-outs at baud: the figures of a 9600-baud line, each
// lengthened below that rate by the extra line time of a byte, so that a
// deadline is never shorter than the bytes take on the wire plus its margin.
SerialTimeouts LinkTimeoutsFor(int baud);

class ReceiveThread;
class TkParam;
class TkCheckBox;
class DevicePathWatch;
class SerialPortList;
class QTimer;
class QTreeWidget;
class QComboBox;
class TLabel;
class TCheckBox;
class TPanel;
class TGroupBox;
class TButton;

class TCom485 : public TForm {
  Q_OBJECT
  Q_PROPERTY(int ResponseTime READ ResponseTime WRITE SetResponseTime)
  Q_PROPERTY(bool TimedOut READ TimedOut)
  Q_PROPERTY(int Baud READ Baud WRITE SetBaud)
  Q_PROPERTY(int Port READ Port WRITE SetPort)
  Q_PROPERTY(int InCount READ InCount)
  Q_PROPERTY(QString EndOfResponse READ EndOfResponseQ WRITE SetEndOfResponseQ)
  Q_PROPERTY(bool ShowErrors READ ShowErrors WRITE SetShowErrors)
  Q_PROPERTY(bool Opened READ Opened)
  Q_PROPERTY(bool InUse READ InUse)

 public:
  // A closed link whose dialog has loaded its settings.
  explicit TCom485(TComponent* owner);
  // Closes the port, then the dialog goes (its panels store port and baud).
  ~TCom485() override;

  // Port connection.
  // Opens the port of Port at Baud, 8N1, no flow control; asks Abort/Retry
  // while it cannot be opened (one attempt without ShowErrors).
  bool OpenPort();
  void ClosePort();
  bool Opened() const;
  // Bytes received and not yet read by the link or taken by the window; 0
  // while closed.
  int InCount();
  // Reads up to count bytes (at most 255) as the time-outs allow, from what
  // the receive thread read and the window has not taken; the window still
  // gets them, marked as taken by the link.
  void Receive(int count, std::string& r);
  // Empties both of the port's queues (what the receive thread read stays).
  void PurgePort();

  // Receiving: while the port is open a thread of the link reads every byte
  // as it arrives. The window takes the reads, in order, with who else read
  // them (the echo check); ReceivedWaiting tells it, once until it takes them
  // (see ReceiveQueue::Take for a taker that comes back by itself).
  std::vector<ReceivedPiece> TakeReceived(bool comesBack = false) {
    return received_.Take(comesBack);
  }
  // When the oldest read the window has not taken was made; none when it took all.
  std::optional<std::chrono::steady_clock::time_point> OldestWaitingRead() const {
    return received_.OldestUntaken();
  }
  // LineQuiet is told once the line has been quiet this long after bytes
  // (zero, the default: never).
  void SetQuietAfter(std::chrono::microseconds quiet) { received_.SetQuietAfter(quiet); }
  // Whether the receive thread runs (the port is open and has not failed).
  bool Receiving() const;
  // What an event loop can watch for received bytes while the port is open
  // (SerialPort::InputHandle); kNoInputHandle otherwise.
  std::intptr_t InputHandle() const;
  // The device the port number mapped to at the last OpenPort.
  const std::string& Device() const { return device_; }
  // Why the last OpenPort could not open the port (the system's words); empty
  // after an open that succeeded.
  const std::string& OpenError() const { return openError_; }
  LinkTraffic Traffic() const;
  const SendMark& LastSend() const { return lastSend_; }
  // Every send's steps, as the transmit sequence took them (see SendLog).
  const SendLog& Sends() const { return sends_; }
  SendLog& Sends() { return sends_; }

  // Transmit sequence.
  // Writes data (at most 255 bytes) wrapped in the transmit options; true
  // when the port was open, no other send ran and every byte was written.
  // Longer data is refused with an error report: nothing is sent.
  bool Send(const std::string& data);
  // Reads back the echo of sent and reports a mismatch.
  void CheckEcho(const std::string& sent, std::string& got);

  int Port() const;
  void SetPort(int port);
  int Baud() const;
  void SetBaud(int baud);
  int ResponseTime() const { return 0; }
  void SetResponseTime(int) {}
  bool TimedOut() const { return timedOut_; }
  bool ShowErrors() const { return showErrors_; }
  void SetShowErrors(bool show) { showErrors_ = show; }
  bool InUse() const { return inUse_; }
  // True while Send runs.
  bool Sending() const { return FWriting; }
  const std::string& EndOfResponse() const { return endOfResponse_; }
  void SetEndOfResponse(const std::string& text) { endOfResponse_ = text.substr(0, 255); }
  TNotifyEvent OnTimeout;

  // Unplugging: when the device goes away (hang-up, I/O error) the link
  // closes, shows no box, and waits at no cost for a device at the same path,
  // which it opens again silently with its settings. Opening any port by
  // hand ends the wait.
  bool Disconnected() const { return !lostDevice_.empty(); }
  // Runs when the link lost its device, got it back or stopped waiting.
  TNotifyEvent OnConnectionChange;

  // Manual modem lines: raises or drops line at once when the port is open
  // and stores the wish in the link's section (LineDTR, LineRTS), applied
  // after every open. Unsupported on a device without modem lines.
  SerialStatus SetLineByHand(ModemLine line, bool high);
  // The level the link last gave line (low after open).
  bool LineHigh(ModemLine line) const { return lineHigh_[int(line)]; }
  // Whether the driver switches RTS: kernel RS-485 mode is on and was taken.
  bool KernelDrivesRts() const { return kernelRs485_; }
  // Whether the driver was in RS-485 mode at the last open with the Kernel
  // mode box off (set by a device tree or another program): the box shows
  // it grayed, and the link leaves the mode as it is.
  bool Rs485SetBySystem() const { return rs485BySystem_; }
  // Maps this link's port number to path (section Ports); OK opens it.
  void UseDevice(const std::string& path);
  // Maps it to a network address (rfc2217:// or tcp://) and remembers the
  // address among the recent ones (section RecentAddresses); false, with the
  // reason shown, when the address is malformed.
  bool UseAddress(const std::string& address);
  // On a network port: "network port" and what it does not apply (settings,
  // DTR/RTS) and the line errors the server reported; empty on a local port.
  std::string NetworkNote() const;
  // Whether the open port's read times are the line's: not on a network
  // port, whose reads arrive as the server batched them.
  bool TimingExact() const;
  // Lists the devices again.
  void RefreshDevices();

  // Diagnostics: reports go to the sink, when there is one.
  TDiagnosticsSink* ErrorSink() const { return FErrorSink; }
  void SetErrorSink(TDiagnosticsSink* sink) { FErrorSink = sink; }
  void ReportError(const std::string& text);
  void ReportDebug(const std::string& text);
  unsigned LastError() const { return FLastError; }

  // The dialog's controls.
  TPanel* Panel1 = nullptr;
  TkParam* ParamPort = nullptr;
  TkParam* ParamBaud = nullptr;
  TGroupBox* GroupBox1 = nullptr;
  TkCheckBox* CBSetDTR = nullptr;
  TkCheckBox* CBSetRTS = nullptr;
  TkCheckBox* CBClearDTR = nullptr;
  TkCheckBox* CBClearRTS = nullptr;
  TkCheckBox* CBSetPrio = nullptr;
  TkCheckBox* CBWaitTXEmpty = nullptr;
  TkCheckBox* CBWaitSame = nullptr;
  TButton* ButtonCancel = nullptr;
  TButton* ButtonOK = nullptr;

  // The pane beside them: the device list, the manual modem lines and the
  // driver's RS-485 mode.
  TPanel* PanelLine = nullptr;
  TLabel* LabelDevices = nullptr;
  QTreeWidget* ListDevices = nullptr;
  TButton* ButtonUseDevice = nullptr;
  TLabel* LabelDevice = nullptr;
  TCheckBox* CBLineDTR = nullptr;
  TCheckBox* CBLineRTS = nullptr;
  TLabel* LabelLines = nullptr;
  TGroupBox* GroupKernel = nullptr;
  TkCheckBox* CBKernelRS485 = nullptr;
  TkCheckBox* CBRtsOnSend = nullptr;
  TkCheckBox* CBRtsAfterSend = nullptr;
  TkParam* ParamRS485Before = nullptr;
  TkParam* ParamRS485After = nullptr;
  TLabel* LabelKernel = nullptr;
  TLabel* LabelAddress = nullptr;
  QComboBox* EditAddress = nullptr;

  void ButtonOKClick(QObject* sender);
  void ButtonCancelClick(QObject* sender);

 signals:
  // OpenPort has ended (opened or not), or ClosePort closed the port.
  void PortChanged();
  // A send begins; it has ended, lines dropped and echo read.
  void SendStarted();
  void SendEnded();
  // Received bytes wait for TakeReceived (told once until they are taken).
  void ReceivedWaiting();
  // The line has been quiet for the time set by SetQuietAfter since its last bytes.
  void LineQuiet();

 private:
  void Resource();
  TkParam* AddParam(const char* name, const char* caption, double value, double maximum, int top);
  TkCheckBox* AddOption(const char* name, const char* caption, int top);
  TButton* AddButton(const char* name, const char* caption, int left);
  // Whether a report of this kind would go anywhere; its text is built only then.
  bool Reporting(int kind) const { return reportTap_ || WouldReport(FErrorSink, kind); }
  // Puts "Com485-<port>:" ahead of text and passes it on as a report of kind.
  void Report(int kind, const std::string& text);
  static bool IsOn(const TkCheckBox* option);
  void AddLinePane();
  void LayOutLinePane();
  void FitLinePane();
  TCheckBox* AddLineToggle(const char* name, const char* caption, ModemLine line);
  TkParam* AddDelay(const char* name, const char* caption);
  void ShowDevices();
  // The address field below the device list, its top at top.
  void AddAddressField();
  void ShowAddresses();
  // What the kernel group says on a network port (what it cannot do
  // exactly, or at all); empty on a local one.
  std::string NetworkDialogNote() const;
  // Opens the port on device; a network address connects on another
  // thread while the window's events (but clicks and keys) go on.
  SerialStatus OpenDevice(const std::string& device);
  // After an open: the driver's RS-485 mode, then the stored modem lines.
  void ApplyLineOptions();
  void ApplyKernelRs485();
  // With the box off: shows whether the driver's mode is on all the same.
  void ShowRs485SetBySystem();
  // Sets line and records its level.
  SerialStatus DriveLine(ModemLine line, bool high);
  // A step of the transmit sequence; RTS is left to a driver that switches it.
  void SendStepLine(ModemLine line, bool high);
  void ShowLines();
  // The link's INI section: its name and "-Params".
  std::string SettingsSection() const;
  // OpenPort without ending a wait for a lost device.
  bool OpenPortNow();
  // Closes the link when status says that its device went away.
  void NoteLineStatus(const SerialStatus& status);
  // Opens the lost device again if it is back; retries a while if it is
  // there but cannot be opened yet (its permissions may still be set).
  void TryReconnect();
  // Stops waiting for a lost device; true when the link was waiting.
  bool ForgetLostDevice();
  void StartReceiving();
  void StopReceiving();
  // Before a send's write: what waits goes to the window, and the echo check
  // reads only what comes after it; the port's output queue is emptied.
  void ClearForWrite();
  // What the echo check read from begin on: the bytes before echoFrom are
  // strays the window shows, those up to end the echo, same or not as sent.
  void MarkEcho(std::uint64_t begin, std::uint64_t echoFrom, std::uint64_t end, bool same);

  QString EndOfResponseQ() const { return QString::fromLatin1(endOfResponse_); }
  void SetEndOfResponseQ(const QString& text) { SetEndOfResponse(text.toLatin1().toStdString()); }

  std::unique_ptr<SerialPort> FComHandle;
  std::unique_ptr<ThreadPriority> priority_;
  std::string endOfResponse_;
  bool timedOut_ = false;
  bool showErrors_ = true;
  bool inUse_ = false;
  bool connecting_ = false;  // OpenDevice connects: the port is not to be touched
  bool FWriting = false;
  unsigned FLastError = 0;
  TDiagnosticsSink* FErrorSink = nullptr;
  std::string device_;
  std::string openError_;
  LinkTraffic traffic_;
  SendMark lastSend_;
  SendLog sends_;
  // When the first byte the last echo check took as the echo was read.
  std::optional<std::chrono::steady_clock::time_point> echoFirstRead_;
  std::function<void(int kind, const std::string& text)> reportTap_;
  std::string lostDevice_;  // the path of the device that went away
  std::unique_ptr<DevicePathWatch> deviceWatch_;
  QTimer* reconnectRetry_ = nullptr;
  int reconnectTries_ = 0;
  bool lineHigh_[2] = {false, false};
  bool linesUnsupported_ = false;
  bool kernelRs485_ = false;
  bool rs485BySystem_ = false;
  std::string rs485SetDevice_;      // where this link switched the mode on
  std::string rs485RefusedDevice_;  // where the driver refused it, told once
  std::unique_ptr<SerialPortList> portList_;
  ReceiveQueue received_;
  std::unique_ptr<ReceiveThread> receiver_;
  int receiveGeneration_ = 0;         // which thread a failure report comes from
  std::uint64_t receivedAtOpen_ = 0;  // received_.Total() at the last open
  std::uint64_t lastReadFrom_ = 0;    // where the last Receive's bytes start
};
