/*
 * Builds the window that edits a device's slave settings and carries each edit into setup_. The
 * constructor builds the three parts, fills their fields from the settings and makes a timer that
 * runs while the window is shown. Edits of the settings end in Changed(), which rereads what may
 * have been rewritten and then calls OnChanged. Entry edits go through Model, which works on the
 * same setup_ and tells the view itself. Input that is refused is answered with a message box
 * giving the reason.
 */
#include "deviceui/slavedialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "deviceui/slavetablemodel.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/filename.h"
#include "views/ownwindows.h"

namespace {

// Each tick compares the whole slave table with what is displayed, so a shorter period costs more
// as the table grows.
constexpr auto kRefreshInterval = std::chrono::milliseconds(500);

// The faults in the order the list offers them.
constexpr FaultKind kFaultKinds[] = {FaultKind::None,      FaultKind::Crc,    FaultKind::NoReply,
                                     FaultKind::Late,      FaultKind::Split,  FaultKind::Noise,
                                     FaultKind::Exception, FaultKind::Address};

// The exception fault stands in the list once, with the letter N, because its code is picked in
// ExceptionCode. The other kinds show the name FaultName gives them with code 0.
QString FaultKindText(FaultKind kind) {
  return kind == FaultKind::Exception ? "exception:N"
                                      : QString::fromStdString(FaultName(Fault{kind, 0}));
}

// An & in the text makes the next letter an Alt shortcut that moves the focus to the buddy. The
// letters have to differ across the whole window, buttons and check box included, or the shortcut
// becomes ambiguous.
QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

// The box keeps its value within 0 to maximum, so the handlers pass value() on without checking
// it.
QSpinBox* SpinBox(int maximum, QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setRange(0, maximum);
  return box;
}

}  // namespace

// setup_ is made before the body runs, because BuildTable gives Model a reference to it. The
// terminal window is the Qt parent, so the dialog is deleted with it.
SlaveDialog::SlaveDialog(DeviceResponder& responder, const std::string& iniPath,
                         const std::string& formName, QWidget& window)
    : QDialog(&window), setup_(responder, iniPath, formName) {
  setWindowTitle(tr("Modbus Slave Table"));
  ChooseFile = [this](bool save) { return AskForFile(save); };
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Close hides the window and keeps it alive, so openAction_ can show the same one again.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildAnswering());
  layout->addWidget(BuildTable(), 1);
  layout->addWidget(BuildFault());
  layout->addWidget(buttons);
  // This has to follow the three Build calls, since it fills fields that they create.
  ShowSettings();

  openAction_ = new QAction(tr("Modbus &Slave Table..."), this);
  openAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
  openAction_->setShortcutContext(Qt::WindowShortcut);
  // The action belongs to the dialog but is added to the terminal window: a window shortcut works
  // while the window holding it is active, and the dialog may be hidden at that moment.
  window.addAction(openAction_);
  connect(openAction_, &QAction::triggered, this, [this, &window] { ShowBeside(*this, window); });
  refresh_ = new QTimer(this);
  refresh_->setInterval(kRefreshInterval);
  connect(refresh_, &QTimer::timeout, this, [this] { Refresh(); });
  // No button is the default: Enter is the focused field's or button's.
  for (QPushButton* button : findChildren<QPushButton*>())
    button->setAutoDefault(false);
  resize(560, 520);
}

// Whether it answers, and as which addresses.
QWidget* SlaveDialog::BuildAnswering() {
  auto* row = new QWidget(this);
  EnabledBox = new QCheckBox(tr("A&nswer as slave"), row);
  AddressesEdit = new QLineEdit(row);
  AddressesEdit->setToolTip(tr("Slave addresses served, 1 to 247: 17, 18"));
  DelayBox = SpinBox(kMaxSlaveDelayMs, row);
  DelayBox->setToolTip(tr("Extra delay before each reply"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(EnabledBox);
  layout->addSpacing(12);
  layout->addWidget(BuddyLabel(tr("A&ddresses:"), AddressesEdit, row));
  layout->addWidget(AddressesEdit, 1);
  layout->addWidget(BuddyLabel(tr("Dela&y ms:"), DelayBox, row));
  layout->addWidget(DelayBox);

  BindEvent(EnabledBox, &QCheckBox::toggled, [this] {
    // toggled also comes when ShowSettings checks the box from code. The box then equals the
    // setting, and nothing is stored or told.
    if (EnabledBox->isChecked() == setup_.Settings().enabled) return;
    setup_.SetEnabled(EnabledBox->isChecked());
    Changed();
  });
  BindEvent(AddressesEdit, &QLineEdit::editingFinished, [this] { AddressesEdited(); });
  // Typing 250 is applied once, on Enter or when the focus leaves, and not as 2, 25 and 250.
  // Leaving the field with the stored value in it stores nothing.
  BindEvent(DelayBox, &QSpinBox::editingFinished, [this] {
    if (DelayBox->value() == setup_.Settings().delayMs) return;
    setup_.SetDelayMs(DelayBox->value());
    Changed();
  });
  return row;
}

// The table with its rows to add and remove entries and to load and save it.
QWidget* SlaveDialog::BuildTable() {
  auto* part = new QWidget(this);
  Model = new SlaveTableModel(setup_, this);
  // Told after the edit has ended: a box while the editor closes would end it twice.
  Model->OnRefused = [this](const std::string& why) {
    // A zero timer runs the box from the event loop, once the model's call has returned. The text
    // is copied because the reference may be gone by then, and with the dialog as context the call
    // is dropped if the dialog is deleted first.
    QTimer::singleShot(0, this, [why] { MessageDlg(why, mtWarning, {mbOK}); });
  };
  Table = new QTableView(part);
  Table->setModel(Model);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->verticalHeader()->hide();
  Table->horizontalHeader()->setStretchLastSection(true);
  auto* removeKey = new QAction(Table);
  removeKey->setShortcut(QKeySequence::Delete);
  // Delete removes rows while the table itself has the focus. In a cell's editor or in the fields
  // below, the key still deletes text.
  removeKey->setShortcutContext(Qt::WidgetShortcut);
  Table->addAction(removeKey);

  NewKind = new QComboBox(part);
  for (SlaveTableKind kind : kSlaveTableKinds)
    NewKind->addItem(SlaveTableKindText(kind), int(kind));
  // The kind's number serves as the list position here, so kSlaveTableKinds has to run in the
  // order of the enum's numbers, from 0. Reading the choice back uses the item data and does not
  // depend on the order.
  NewKind->setCurrentIndex(int(SlaveTableKind::Holding));
  NewAddress = new QLineEdit(part);
  NewAddress->setPlaceholderText("0 or 0x10");
  NewValue = new QLineEdit("0", part);
  AddButton = new QPushButton(tr("&Add"), part);
  RemoveButton = new QPushButton(tr("&Remove"), part);
  LoadButton = new QPushButton(tr("&Load CSV..."), part);
  SaveButton = new QPushButton(tr("&Save CSV..."), part);
  TableFile = new QLabel(part);
  TableFile->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* layout = new QGridLayout(part);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Table, 0, 0, 1, 8);
  layout->addWidget(BuddyLabel(tr("Ta&ble:"), NewKind, part), 1, 0);
  layout->addWidget(NewKind, 1, 1);
  layout->addWidget(BuddyLabel(tr("Addr&ess:"), NewAddress, part), 1, 2);
  layout->addWidget(NewAddress, 1, 3);
  layout->addWidget(BuddyLabel(tr("&Value:"), NewValue, part), 1, 4);
  layout->addWidget(NewValue, 1, 5);
  layout->addWidget(AddButton, 1, 6);
  layout->addWidget(RemoveButton, 1, 7);
  layout->addWidget(LoadButton, 2, 0, 1, 2);
  layout->addWidget(SaveButton, 2, 2, 1, 2);
  layout->addWidget(TableFile, 2, 4, 1, 4);
  layout->setColumnStretch(3, 1);
  layout->setColumnStretch(5, 1);

  BindEvent(AddButton, &QPushButton::clicked, [this] { AddEntry(); });
  BindEvent(NewValue, &QLineEdit::returnPressed, [this] { PutEntry(); });
  BindEvent(RemoveButton, &QPushButton::clicked, [this] { RemoveSelected(); });
  BindEvent(removeKey, &QAction::triggered, [this] { RemoveSelected(); });
  BindEvent(LoadButton, &QPushButton::clicked, [this] { LoadTable(); });
  BindEvent(SaveButton, &QPushButton::clicked, [this] { SaveTable(); });
  return part;
}

// The fields of this group store nothing when they change: Arm() reads them together. FaultBox
// merely switches ExceptionCode on and off.
QGroupBox* SlaveDialog::BuildFault() {
  auto* group = new QGroupBox(tr("Fault on purpose"), this);
  FaultBox = new QComboBox(group);
  for (FaultKind kind : kFaultKinds)
    FaultBox->addItem(FaultKindText(kind), int(kind));
  ExceptionCode = SpinBox(255, group);
  // SpinBox starts the range at 0; raising it keeps an exception from being armed with code 0.
  ExceptionCode->setMinimum(1);
  ExceptionCode->setToolTip(tr("The exception code N of exception:N"));
  FaultCount = SpinBox(kMaxSlaveFaultCount, group);
  // Qt shows this text in place of the box's minimum, so it fits only while that minimum is 0.
  FaultCount->setSpecialValueText(tr("until turned off"));
  FaultCount->setToolTip(tr("How many replies the fault spoils; 0: until turned off"));
  LateMs = SpinBox(kMaxSlaveDelayMs, group);
  LateMs->setToolTip(tr("How long a late reply waits"));
  ArmButton = new QPushButton(tr("Ar&m"), group);
  DisarmButton = new QPushButton(tr("D&isarm"), group);
  FaultState = new QLabel(group);

  auto* layout = new QGridLayout(group);
  layout->addWidget(BuddyLabel(tr("&Fault:"), FaultBox, group), 0, 0);
  layout->addWidget(FaultBox, 0, 1);
  layout->addWidget(BuddyLabel(tr("C&ode:"), ExceptionCode, group), 0, 2);
  layout->addWidget(ExceptionCode, 0, 3);
  layout->addWidget(BuddyLabel(tr("Re&plies:"), FaultCount, group), 1, 0);
  layout->addWidget(FaultCount, 1, 1);
  layout->addWidget(BuddyLabel(tr("La&te ms:"), LateMs, group), 1, 2);
  layout->addWidget(LateMs, 1, 3);
  layout->addWidget(ArmButton, 0, 4);
  layout->addWidget(DisarmButton, 1, 4);
  layout->addWidget(FaultState, 2, 0, 1, 5);
  layout->setColumnStretch(1, 1);

  connect(FaultBox, &QComboBox::currentIndexChanged, ExceptionCode, [this] {
    ExceptionCode->setEnabled(FaultKind(FaultBox->currentData().toInt()) == FaultKind::Exception);
  });
  BindEvent(ArmButton, &QPushButton::clicked, [this] { Arm(); });
  BindEvent(DisarmButton, &QPushButton::clicked, [this] { Disarm(); });
  return group;
}

// The fields as the settings are now.
void SlaveDialog::ShowSettings() {
  const SlaveSettings& settings = setup_.Settings();
  EnabledBox->setChecked(settings.enabled);
  DelayBox->setValue(settings.delayMs);
  // A FaultKind left out of kFaultKinds would give -1 here, and the box would show no choice.
  FaultBox->setCurrentIndex(FaultBox->findData(int(settings.fault.kind)));
  // Needed besides the signal handler: when the stored fault is the one already selected, as None
  // is at first, the index does not change, no signal comes and the code box would stay enabled.
  ExceptionCode->setEnabled(settings.fault.kind == FaultKind::Exception);
  if (settings.fault.kind == FaultKind::Exception)
    ExceptionCode->setValue(settings.fault.exceptionCode);
  FaultCount->setValue(settings.faultCount);
  LateMs->setValue(settings.lateMs);
  ShowAddressesAndFile();
}

// What a change may have rewritten; fields not yet applied stay as typed.
void SlaveDialog::ShowAddressesAndFile() {
  const SlaveSettings& settings = setup_.Settings();
  // The field gets exactly the text AddressesEdited() compares with, so leaving it unedited
  // afterwards counts as no change.
  AddressesEdit->setText(QString::fromStdString(SlaveAddressesText(settings.addresses)));
  TableFile->setText(settings.table.empty()
                         ? tr("no file")
                         : tr("file: %1").arg(FileNameToQString(settings.table)));
  Refresh();
}

// Runs on each timer tick, on showing and after changes. An empty status text means that no fault
// is armed.
void SlaveDialog::Refresh() {
  Model->Refresh();
  const std::string state = setup_.Fault().StatusText();
  FaultState->setText(state.empty() ? tr("No fault armed.") : QString::fromStdString(state));
}

void SlaveDialog::showEvent(QShowEvent* event) {
  // The timer stood still while the window was hidden and its first tick is half a second away, so
  // without this old values would show until then.
  Refresh();
  refresh_->start();
  QDialog::showEvent(event);
}

// Enter belongs to the field it is typed in (Addresses applies them, Value
// puts the entry) or to the focused button: it never closes the window.
void SlaveDialog::keyPressEvent(QKeyEvent* event) {
  // Other keys keep their usual meaning in a dialog; Escape, for one, still closes it.
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
    QDialog::keyPressEvent(event);
    return;
  }
  // A line edit has already sent its own signals for Enter by the time the key gets here, so
  // nothing is left to do for it.
  if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
}

void SlaveDialog::hideEvent(QHideEvent* event) {
  refresh_->stop();
  QDialog::hideEvent(event);
}

// Call this after setup_ has taken the change, because the fields are reread from it. OnChanged
// comes last and finds the window up to date.
void SlaveDialog::Changed() {
  ShowAddressesAndFile();
  if (OnChanged) OnChanged();
}

void SlaveDialog::AddressesEdited() {
  const std::string text = AddressesEdit->text().toStdString();
  // editingFinished comes on Enter and again when the focus leaves, so text equal to what is
  // served ends here. The same addresses spelled another way do go to SetAddresses, and Changed()
  // then rewrites the field.
  if (text == SlaveAddressesText(setup_.Settings().addresses)) return;
  std::string why;
  if (!setup_.SetAddresses(text, why)) {
    // Back to what is served before the box takes the focus, so that the edit ends once.
    ShowAddressesAndFile();
    MessageDlg("Addresses \"" + text + "\": " + why + "; still serving " +
                   SlaveAddressesText(setup_.Settings().addresses) + ".",
               mtWarning, {mbOK});
    return;
  }
  Changed();
}

void SlaveDialog::AddEntry() {
  EnterEntry(false);
}

void SlaveDialog::PutEntry() {
  EnterEntry(true);
}

// The two ways differ when the address is taken. With holding 16 in the table as 5, entering 0x10
// and 7 is refused by the Add button, while Enter in Value turns the 5 into 7.
void SlaveDialog::EnterEntry(bool change) {
  std::string why;
  const auto kind = SlaveTableKind(NewKind->currentData().toInt());
  const std::string address = NewAddress->text().toStdString();
  const std::string value = NewValue->text().toStdString();
  const auto row =
      change ? Model->Put(kind, address, value, why) : Model->Add(kind, address, value, why);
  // On a refusal the fields keep their text, so that it can be corrected.
  if (!row) {
    MessageDlg(why, mtWarning, {mbOK});
    return;
  }
  Table->selectRow(*row);
  Table->scrollTo(Model->index(*row, 0));
  // Table and value stay for the next entry; the address has to be new, so it alone is cleared.
  NewAddress->clear();
}

// Plain row numbers are collected first, because model indexes go stale once a row is removed.
// With nothing selected the list is empty and Remove does nothing.
void SlaveDialog::RemoveSelected() {
  std::vector<int> rows;
  for (const QModelIndex& index : Table->selectionModel()->selectedRows())
    rows.push_back(index.row());
  Model->Remove(rows);
}

void SlaveDialog::LoadTable() {
  const QString file = ChooseFile(false);
  if (file.isEmpty()) return;
  const std::string path = FileNameFromQString(file);
  // Loading goes through Model because the entries are replaced and the view has to be reset
  // around that. Saving leaves the entries alone and asks setup_ directly.
  if (const auto problem = Model->Load(path)) {
    MessageDlg(FileNameAsText(path) + ": " + problem->Text() +
                   "\nNothing of the file was taken; the table is as it was.",
               mtWarning, {mbOK});
    return;
  }
  Changed();
}

void SlaveDialog::SaveTable() {
  const QString file = ChooseFile(true);
  if (file.isEmpty()) return;
  if (const auto problem = setup_.SaveTable(FileNameFromQString(file))) {
    MessageDlg(problem->Text(), mtWarning, {mbOK});
    return;
  }
  // The file label is reread from the settings, not set from the path chosen here.
  Changed();
}

void SlaveDialog::Arm() {
  const auto kind = FaultKind(FaultBox->currentData().toInt());
  // A code left in the disabled box is ignored: with 4 in it and Crc chosen, the fault gets code
  // 0. The box ends at 255, so the cast loses nothing.
  const uint8_t code = kind == FaultKind::Exception ? uint8_t(ExceptionCode->value()) : 0;
  setup_.ArmFault({kind, code}, FaultCount->value(), LateMs->value());
  Changed();
}

// FaultBox, the count and the wait keep what was chosen, since Changed() does not touch them;
// Arm() can arm the same fault again.
void SlaveDialog::Disarm() {
  setup_.DisarmFault();
  Changed();
}

// Cancelling gives an empty name, on which LoadTable() and SaveTable() return without a message.
QString SlaveDialog::AskForFile(bool save) {
  const QString start = FileNameToQString(setup_.TablePath());
  const QString filter = tr("CSV files (*.csv);;All files (*)");
  return save ? QFileDialog::getSaveFileName(this, tr("Save Slave Table"), start, filter)
              : QFileDialog::getOpenFileName(this, tr("Load Slave Table"), start, filter);
}
