// What the link does differently on a port on another computer: it connects
// off the window's thread, says what the network takes away, and keeps a
// field for addresses with the recent ones in the dialog.

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <thread>

#include "com485/com485.h"
#include "com485/flagscope.h"
#include "kinicomp/resolveininame.h"
#include "platform/forms/controls.h"
#include "platform/forms/inifile.h"
#include "platform/forms/panel.h"
#include "platform/serial/networkaddress.h"

namespace {

constexpr const char* kRecentSection = "RecentAddresses";
constexpr int kRecentMax = 8;

// Newest first, as RememberAddress stores them. Blank slots are skipped, so a gap among keys 1 to
// 8 does not end the list.
std::vector<std::string> RecentAddresses() {
  TIniFile ini(ResolveIniName("", ".ini"));
  std::vector<std::string> addresses;
  for (int i = 1; i <= kRecentMax; ++i)
    if (std::string a = ini.ReadString(kRecentSection, std::to_string(i), ""); !a.empty())
      addresses.push_back(a);
  return addresses;
}

// An address already listed is erased first, so it moves to the front instead of appearing twice;
// a ninth pushes the oldest out.
void RememberAddress(const std::string& address) {
  std::vector<std::string> addresses = RecentAddresses();
  std::erase(addresses, address);
  addresses.insert(addresses.begin(), address);
  if (addresses.size() > std::size_t(kRecentMax)) addresses.resize(kRecentMax);
  TIniFile ini(ResolveIniName("", ".ini"));
  // Writes all eight slots: those past the end of the list are blanked, or entries of a longer
  // earlier list would stay.
  for (int i = 0; i < kRecentMax; ++i)
    ini.WriteString(kRecentSection, std::to_string(i + 1),
                    i < int(addresses.size()) ? addresses[std::size_t(i)] : "");
}

}  // namespace

// A local device, or a call without an application object or off its thread, opens directly and
// blocks the caller. Otherwise a helper thread connects while a local event loop runs here.
SerialStatus TCom485::OpenDevice(const std::string& device) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!IsNetworkAddress(device) || !app || QThread::currentThread() != app->thread())
    return FComHandle->Open(device);
  // Connecting may take seconds: the window goes on painting and its timers
  // run meanwhile; clicks and keys wait, and the link counts as closed.
  FlagScope connecting(connecting_);
  SerialStatus status;
  QEventLoop loop;
  // quit is queued to this thread: if the open ends before exec starts, the event waits and ends
  // the loop once it runs. A direct quit that early would be lost.
  std::thread opener([&] {
    status = FComHandle->Open(device);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The thread writes status and uses loop, both locals here, so it must have ended before they
  // go; a std::thread destroyed unjoined terminates the program.
  opener.join();
  return status;
}

// Empty for a closed or local port. With line settings but no modem lines and two framing errors
// it gives "network port, DTR/RTS not applied, framing 2".
std::string TCom485::NetworkNote() const {
  if (!Opened()) return {};
  const PortAbilities can = FComHandle->Abilities();
  if (!can.remote) return {};
  std::string note = "network port";
  if (!can.lineSettings) note += ", settings not applied";
  if (can.lineSettings && !can.modemLines) note += ", DTR/RTS not applied";
  const LineErrorCounts errors = FComHandle->LineErrors();
  for (const auto& [name, count] : {std::pair{"overrun", errors.overrun},
                                    {"framing", errors.framing},
                                    {"parity", errors.parity},
                                    {"break", errors.breaks}})
    if (count > 0) note += ", " + std::string(name) + " " + std::to_string(count);
  return note;
}

// A closed port counts as exact.
bool TCom485::TimingExact() const {
  return !Opened() || !FComHandle->Abilities().remote;
}

void TCom485::AddAddressField() {
  LabelAddress = new TLabel(this, PanelLine);
  LabelAddress->SetName("LabelAddress");
  LabelAddress->setText("Addre&ss");
  EditAddress = new QComboBox(PanelLine);
  EditAddress->setObjectName("EditAddress");
  EditAddress->setEditable(true);
  // Enter must not add the typed text by itself: the list is filled from the INI file, which takes
  // only addresses that UseAddress could parse.
  EditAddress->setInsertPolicy(QComboBox::NoInsert);
  EditAddress->setToolTip("rfc2217://HOST:PORT or tcp://HOST:PORT; Enter uses it for this port");
  EditAddress->lineEdit()->setPlaceholderText("rfc2217://host:port");
  LabelAddress->setBuddy(EditAddress);
  connect(EditAddress->lineEdit(), &QLineEdit::returnPressed, this,
          [this] { UseAddress(EditAddress->currentText().trimmed().toStdString()); });
}

void TCom485::ShowAddresses() {
  if (!EditAddress) return;
  // Both clear and the first addItem change the edit text, so what the user typed is kept here and
  // put back at the end.
  const QString typed = EditAddress->currentText();
  EditAddress->clear();
  for (const std::string& address : RecentAddresses())
    EditAddress->addItem(QString::fromStdString(address));
  EditAddress->setEditText(typed);
}

// True means that the address parsed, not that the port opened. One that does not parse is neither
// stored nor used; its error shows in LabelDevice.
bool TCom485::UseAddress(const std::string& address) {
  std::string error;
  if (!ParseNetworkAddress(address, error)) {
    LabelDevice->setText(QString::fromStdString(error));
    LabelDevice->setToolTip(QString::fromStdString(error));
    return false;
  }
  RememberAddress(address);
  UseDevice(address);
  ShowAddresses();
  return true;
}

std::string TCom485::NetworkDialogNote() const {
  if (!Opened()) return {};
  const PortAbilities can = FComHandle->Abilities();
  if (!can.remote) return {};
  if (!can.lineSettings) return "Network, raw: baud, DTR/RTS, purge not applied.";
  return "Network: send timing inexact; use the server's RS-485.";
}
