#pragma once
// A terminal window's protocol decoding. The choice "Decode: None | Modbus
// RTU" sits in the views' menu and is kept as Protocol=None|ModbusRTU in the
// INI section "<window name>-Decode", with ReplyTimeoutMs= (1000 by default)
// for the time a request may wait for its reply. While it is on, the
// window's intake decodes what the link receives and sends, a pane under the
// views shows a decoded line per frame, and "Modbus Devices..." opens the
// counts per device. While it is off, nothing of it runs and the pane is
// hidden. On a port whose times are not the line's (a network port) the
// decoding flags no timing, and a note at the top of the pane says why.

#include <QObject>
#include <string>

#include "modbus/rtumonitor.h"

class QAction;
class QLabel;
class QSplitter;
class QWidget;
class DeviceCountsDialog;
class FrameDecodeView;
class Intake;
class ViewMenu;
class TIniFile;

enum class DecodeProtocol { None, ModbusRtu };

struct DecodeSettings {
  DecodeProtocol protocol = DecodeProtocol::None;
  int replyTimeoutMs = 1000;

  bool operator==(const DecodeSettings&) const = default;
  static std::string Section(const std::string& windowName) { return windowName + "-Decode"; }
  // Values that are missing or cannot be read keep their defaults.
  static DecodeSettings Load(TIniFile& ini, const std::string& section);
  // Throws IniWriteError when the file cannot be written.
  void Store(TIniFile& ini, const std::string& section) const;
};

class DecodeControl : public QObject {
  Q_OBJECT
 public:
  // The pane goes at the end of `splitter`; the menu entries at the end of the views' menus.
  DecodeControl(const std::string& windowName, Intake& intake, QSplitter& splitter, ViewMenu& menu,
                QWidget& window);
  ~DecodeControl() override;

  bool On() const { return settings_.protocol != DecodeProtocol::None; }
  const DecodeSettings& Settings() const { return settings_; }
  void Change(const DecodeSettings& settings);
  // At the views' repaint, after the window took its reads: the pane shows
  // what came, the notes of frames dropped past the history limit go, and
  // what is due is judged.
  void Refresh();
  // Whether the port's read times are the line's (Intake::SetTimingExact);
  // the note shows while they are not.
  void SetTimingExact(bool exact);

  const RtuMonitor& Monitor() const;
  // The pane in the splitter: the note above the rows.
  QWidget* Pane = nullptr;
  QLabel* TimingNote = nullptr;
  FrameDecodeView* View = nullptr;
  DeviceCountsDialog* Devices = nullptr;
  QAction* DecodeMenuAction = nullptr;
  QAction* NoneAction = nullptr;
  QAction* ModbusAction = nullptr;
  QAction* DevicesAction = nullptr;

 private:
  void Apply();

  std::string section_;
  Intake& intake_;
  DecodeSettings settings_;
};
