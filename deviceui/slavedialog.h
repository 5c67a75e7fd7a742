#pragma once
// The window of a terminal window's slave: whether it answers and as which
// addresses, its table (values edited in place, entries added and removed,
// loaded from and saved to CSV) and the fault it commits on purpose, armed
// and disarmed here. Every change takes effect at once and is stored in the
// window's "<form>-Slave" section. Not modal; while shown it follows what a
// master writes and how many replies the armed fault still spoils.

#include <QDialog>
#include <functional>
#include <string>

#include "device/slavesetup.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;
class SlaveTableModel;

class SlaveDialog : public QDialog {
  Q_OBJECT
 public:
  // Its open action goes into `window`, with Ctrl+Shift+T.
  SlaveDialog(DeviceResponder& responder, const std::string& iniPath, const std::string& formName,
              QWidget& window);

  // "Modbus &Slave Table...": shows the dialog.
  QAction* OpenAction() const { return openAction_; }
  // Shows the table's values and the fault's state as they are now.
  void Refresh();
  // After a change made here, which the status line may tell.
  std::function<void()> OnChanged;
  // Asks for a CSV file to load (save false) or save; empty when none was
  // chosen. A file dialog unless replaced.
  std::function<QString(bool save)> ChooseFile;

  SlaveTableModel* Model = nullptr;
  QTableView* Table = nullptr;
  QCheckBox* EnabledBox = nullptr;
  QLineEdit* AddressesEdit = nullptr;
  QSpinBox* DelayBox = nullptr;
  QComboBox* NewKind = nullptr;
  QLineEdit* NewAddress = nullptr;
  QLineEdit* NewValue = nullptr;
  QPushButton* AddButton = nullptr;
  QPushButton* RemoveButton = nullptr;
  QPushButton* LoadButton = nullptr;
  QPushButton* SaveButton = nullptr;
  QLabel* TableFile = nullptr;
  QComboBox* FaultBox = nullptr;
  QSpinBox* ExceptionCode = nullptr;
  QSpinBox* FaultCount = nullptr;
  QSpinBox* LateMs = nullptr;
  QPushButton* ArmButton = nullptr;
  QPushButton* DisarmButton = nullptr;
  QLabel* FaultState = nullptr;

  // What the buttons and fields do. Enter in Value puts the entry: adds it, or
  // changes the value of the one at that address.
  void AddEntry();
  void PutEntry();
  void RemoveSelected();
  void LoadTable();
  void SaveTable();
  void Arm();
  void Disarm();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* BuildAnswering();
  QWidget* BuildTable();
  QGroupBox* BuildFault();
  void ShowSettings();
  void ShowAddressesAndFile();
  void AddressesEdited();
  void EnterEntry(bool change);
  void Changed();
  QString AskForFile(bool save);

  SlaveSetup setup_;
  QAction* openAction_ = nullptr;
  QTimer* refresh_ = nullptr;
};
