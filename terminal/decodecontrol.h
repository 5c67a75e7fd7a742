#pragma once
// A terminal window's protocol decoding. The choice "Decode: None | Modbus
// RTU" sits in the views' menu and is kept as Protocol=None|ModbusRTU in the
// INI section "<window name>-Decode", with ReplyTimeoutMs= (1000 by default)
// for the time a request may wait for its reply. While it is on, every read
// and every send of the link go to a Modbus monitor, a pane under the views
// shows a decoded line per frame, and "Modbus Devices..." opens the counts
// per device. While it is off, nothing of it runs and the pane is hidden.

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "modbus/rtufeed.h"
#include "modbus/rtumonitor.h"

class QAction;
class QSplitter;
class QWidget;
class DeviceCountsDialog;
class FrameDecodeView;
class ReceivedBytes;
class ViewMenu;
class TIniFile;
struct Arrival;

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
  DecodeControl(const std::string& windowName, const ReceivedBytes& bytes, QSplitter& splitter,
                ViewMenu& menu, QWidget& window);
  ~DecodeControl() override;

  bool On() const { return settings_.protocol != DecodeProtocol::None; }
  const DecodeSettings& Settings() const { return settings_; }
  void Change(const DecodeSettings& settings);
  // After the bytes took in a read of `size` bytes.
  void TakeRead(size_t size, const Arrival& arrival);
  // The link wrote `bytes` from `begin` to `end` (RtuMonitor::TakeOwnSend).
  void TakeOwnSend(std::string_view bytes, RtuClock::time_point begin, RtuClock::time_point end);
  // After the bytes were cleared.
  void Cleared();
  void SetBaudRate(int baud);
  // At the views' repaint, after the window took its reads: the pane shows
  // what came, the notes of frames dropped past the history limit go, and
  // what is due is judged.
  void Refresh();

  const RtuMonitor& Monitor() const { return monitor_; }
  // When the oldest read that waits for the window to take it was made;
  // none when none waits. What is due is judged only up to that moment, the
  // rest once they were taken (at Refresh), so that a read taken late still
  // joins its frame.
  std::function<std::optional<RtuClock::time_point>()> OldestWaitingRead;
  FrameDecodeView* View = nullptr;
  DeviceCountsDialog* Devices = nullptr;
  QAction* DecodeMenuAction = nullptr;
  QAction* NoneAction = nullptr;
  QAction* ModbusAction = nullptr;
  QAction* DevicesAction = nullptr;

 private:
  void Apply();
  void Restart();
  void ArmDeadline();
  void DeadlineReached();

  std::string section_;
  const ReceivedBytes& bytes_;
  DecodeSettings settings_;
  RtuMonitor monitor_;
  RtuFeed feed_{monitor_};
  QTimer deadline_;
};
