// The slave's window on the offscreen platform: the table's rows, edits in
// place that refuse what the table cannot hold, adding and removing entries,
// CSV files loaded whole or not at all, a master's writes shown while it is
// open, and the fault armed from its fields.
#include "deviceui/slavedialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "deviceui/slavetablemodel.h"
#include "hexframes.h"
#include "platform/forms/inifile.h"
#include "platform/forms/scriptedmessages.h"

namespace {

using Kind = SlaveTableKind;

// Gives each test a responder with two entries, an INI path in a temporary folder and a dialog
// over both. Tests act through the dialog or the responder, then compare the table, the rows
// shown, the stored settings and the message boxes.
class SlaveDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set in the reverse of the order the rows are expected in, so that the order shown cannot
    // come from the order of insertion.
    responder_.Table().Set(Kind::Holding, 16, 0x2A);
    responder_.Table().Set(Kind::Coil, 0, 1);
  }
  std::string Dir() const { return dir_.path().toStdString(); }
  std::string Stored(const std::string& key) const {
    // Opens the INI file anew on each call, so it sees what the dialog has stored up to then.
    return TIniFile(Dir() + "/varvik.ini").ReadString("Form1-Slave", key, "<absent>");
  }
  SlaveDialog& Dialog() {
    // Built on first use and kept. A test that wants the fields to start from certain settings has
    // to give them to responder_ before its first call of Dialog().
    if (!dialog_)
      dialog_ = std::make_unique<SlaveDialog>(responder_, Dir() + "/varvik.ini", "Form1", window_);
    return *dialog_;
  }
  // Every row as "kind address value hex".
  std::vector<std::string> Rows() {
    // Reads through the model's own data(), so the rows are the texts a view would show and not
    // the table's raw numbers.
    SlaveTableModel& model = *Dialog().Model;
    std::vector<std::string> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
      QStringList cells;
      for (int column = 0; column < model.columnCount(); ++column)
        cells << model.data(model.index(row, column)).toString();
      rows.push_back(cells.join(' ').toStdString());
    }
    return rows;
  }

  QTemporaryDir dir_;
  // Keeps the texts of the messages shown, which the tests read with Texts() and reset with
  // Clear().
  ScriptedMessageBoxes boxes_;
  DeviceResponder responder_;
  QWidget window_;
  // Declared last so that it is destroyed first, while the responder and window it was built with
  // still exist.
  std::unique_ptr<SlaveDialog> dialog_;
};

TEST_F(SlaveDialogTest, RowsGoByKindAndAddressAndEntriesAreAddedAndRemoved) {
  EXPECT_EQ(Rows(), (std::vector<std::string>{"coil 0 1 0x1", "holding 16 42 0x002A"}));
  SlaveTableModel& model = *Dialog().Model;
  std::string why;
  // Inputs go between coils and holding registers, so the new entry lands in row 1. Its address
  // 0x10 is 16, the same as the holding register's: an address has to be unique only within its
  // kind.
  EXPECT_EQ(model.Add(Kind::Input, "0x10", "500", why), 1);
  EXPECT_EQ(responder_.Table().Get(Kind::Input, 16), 500);

  const struct {
    Kind kind;
    const char* address;
    const char* value;
    const char* why;
  } refused[] = {
      {Kind::Holding, "16", "1", "holding 16 is in the table already"},
      {Kind::Holding, "70000", "1", "address \"70000\" is not a number from 0 to 65535"},
      {Kind::Coil, "1", "2", "value \"2\" is not a number from 0 to 1"},
      {Kind::Input, "1", "", "value \"\" is not a number from 0 to 65535"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(model.Add(c.kind, c.address, c.value, why));
    EXPECT_EQ(why, c.why);
  }
  EXPECT_EQ(responder_.Table().Size(), 3u);

  // Both numbers mean rows as they stood before the call: 2 is holding 16 and 0 is coil 0, which
  // leaves input 16.
  model.Remove({2, 0});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"input 16 500 0x01F4"}));
  EXPECT_EQ(responder_.Table().Size(), 1u);
}

TEST_F(SlaveDialogTest, AnEditInPlaceTakesDecimalOrHexAndARefusedOneChangesNothing) {
  SlaveTableModel& model = *Dialog().Model;
  using C = SlaveTableModel::Column;
  // The cases run in order on one table, so each starts from the value the last accepted one left.
  // The hex column reads its text as hex with or without the prefix: "ff" is 255, while "10000" is
  // 0x10000, or 65536, one too many for a register. The value column takes "10000" as decimal but
  // also accepts "0x10".
  const struct {
    int row;
    int column;
    const char* text;
    int value;  // -1: refused with the message
    const char* message;
  } cases[] = {
      {1, C::ValueColumn, "1234", 1234, ""},
      {1, C::ValueColumn, "0x10", 16, ""},
      {1, C::HexColumn, "ff", 255, ""},
      {1, C::HexColumn, "0xFFFF", 0xFFFF, ""},
      {0, C::ValueColumn, "0", 0, ""},
      {1, C::ValueColumn, "70000", -1,
       "holding 16: value \"70000\" is not a number from 0 to 65535"},
      {1, C::HexColumn, "10000", -1,
       "holding 16: value \"0x10000\" is not a number from 0 to 65535"},
      {1, C::ValueColumn, "-1", -1, "holding 16: value \"-1\" is not a number from 0 to 65535"},
      {0, C::ValueColumn, "2", -1, "coil 0: value \"2\" is not a number from 0 to 1"},
      {0, C::ValueColumn, "yes", -1, "coil 0: value \"yes\" is not a number from 0 to 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Drops the message of the case before, so that the checks below see this edit's message
    // alone.
    boxes_.Clear();
    const auto [kind, address] = model.EntryOf(c.row);
    // The row exists, so its entry does too and the result can be dereferenced. The value is
    // copied now because a refused edit is compared with it afterwards.
    const uint16_t before = *responder_.Table().Get(kind, address);
    const bool taken = model.setData(model.index(c.row, c.column), c.text);
    QTest::qWait(1);  // the message comes once the edit has ended
    if (c.value >= 0) {
      EXPECT_TRUE(taken);
      EXPECT_EQ(responder_.Table().Get(kind, address), c.value);
      // Read from the decimal column even when the edit was made in the hex one, since both show
      // the same entry.
      EXPECT_EQ(model.data(model.index(c.row, C::ValueColumn)).toInt(), c.value);
      EXPECT_TRUE(boxes_.Shown().empty());
    } else {
      EXPECT_FALSE(taken);
      EXPECT_EQ(responder_.Table().Get(kind, address), before);
      EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{c.message});
    }
  }
  EXPECT_FALSE(model.flags(model.index(0, C::AddressColumn)) & Qt::ItemIsEditable);
}

TEST_F(SlaveDialogTest, SavedTableLoadsBackAndABadFileIsNamedAndTakesNothing) {
  QString chosen;
  // Takes the place of the file dialog. It holds chosen by reference, so whatever is assigned
  // before a click is the file that click uses.
  Dialog().ChooseFile = [&](bool) { return chosen; };
  chosen = dir_.path() + "/slave.csv";
  Dialog().SaveButton->click();
  EXPECT_EQ(Stored("Table"), "slave.csv");
  const SlaveTable saved = responder_.Table();

  std::string why;
  // This and the edit below make the table differ from the saved file, so the load at the end has
  // something to undo: discrete 3 has to go and coil 0 has to be 1 again.
  Dialog().Model->Add(Kind::Discrete, "3", "1", why);
  Dialog().Model->setData(Dialog().Model->index(0, SlaveTableModel::ValueColumn), "0");
  chosen = dir_.path() + "/bad.csv";
  std::ofstream(Dir() + "/bad.csv") << "table,address,value\nholding,1,5\nholding,2,x\n";
  const std::vector<std::string> before = Rows();
  Dialog().LoadButton->click();
  // Stops the test here if there is no message, as the next check indexes the list.
  ASSERT_EQ(boxes_.Texts().size(), 1u);
  EXPECT_EQ(boxes_.Texts()[0], Dir() +
                                   "/bad.csv: line 3: value \"x\" is not a number from 0 to "
                                   "65535\nNothing of the file was taken; the table is as it was.");
  EXPECT_EQ(Rows(), before);
  // The refused file must not become the one the settings name, or the next start would try to
  // load it.
  EXPECT_EQ(Stored("Table"), "slave.csv");

  chosen = dir_.path() + "/slave.csv";
  Dialog().LoadButton->click();
  EXPECT_EQ(responder_.Table(), saved);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"coil 0 1 0x1", "holding 16 42 0x002A"}));
}

TEST_F(SlaveDialogTest, WhatAMasterWritesShowsWhileItIsOpen) {
  SlaveSettings slave;
  slave.enabled = true;
  slave.addresses = {17};
  responder_.SetSlave(slave);
  Dialog().show();
  // Address 0x11 is 17, register 0x10 is 16 and 0x01F4 is 500. The write goes straight to the
  // responder, and nothing in the test tells the dialog of it.
  ASSERT_FALSE(responder_.Answer(CrcFrame("11 06 00 10 01 F4")).empty());
  const QModelIndex value = Dialog().Model->index(1, SlaveTableModel::HexColumn);
  // The row catches up only while the event loop runs, so the test waits up to three seconds and
  // does not check at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return value.data().toString() == "0x01F4"; }, 3000));
}

TEST_F(SlaveDialogTest, TheFieldsShowTheSettingsAndChangeAndStoreThem) {
  SlaveSettings slave;
  slave.addresses = {17, 18};
  slave.fault = {FaultKind::Late};
  slave.faultCount = 0;
  slave.lateMs = 700;
  responder_.SetSlave(slave);
  int changes = 0;
  Dialog().OnChanged = [&] { ++changes; };
  SlaveDialog& dialog = Dialog();
  EXPECT_FALSE(dialog.EnabledBox->isChecked());
  EXPECT_EQ(dialog.AddressesEdit->text(), "17,18");
  EXPECT_EQ(dialog.FaultBox->currentText(), "late");
  // A count of 0 has no number to show; the field puts words in its place.
  EXPECT_EQ(dialog.FaultCount->text(), "until turned off");
  EXPECT_EQ(dialog.LateMs->value(), 700);
  EXPECT_EQ(dialog.FaultState->text(), "fault late until turned off");

  dialog.EnabledBox->click();
  EXPECT_TRUE(responder_.Slave().enabled);
  EXPECT_EQ(Stored("Enabled"), "1");

  dialog.AddressesEdit->setText("17, 0");
  // Setting the text from code does not emit this signal, so the test emits it as leaving the
  // field would.
  emit dialog.AddressesEdit->editingFinished();
  EXPECT_EQ(boxes_.Texts(),
            std::vector<std::string>{"Addresses \"17, 0\": \"0\" is not a slave address (1 to "
                                     "247); still serving 17,18."});
  // The 17 in the refused list was valid, but the list is taken whole or not at all, and the field
  // returns to the addresses still served.
  EXPECT_EQ(dialog.AddressesEdit->text(), "17,18");
  dialog.AddressesEdit->setText("5");
  emit dialog.AddressesEdit->editingFinished();
  EXPECT_EQ(Stored("Addresses"), "5");

  // Choosing a fault and filling in its fields arms nothing yet; the ArmButton click below takes
  // them together.
  dialog.FaultBox->setCurrentIndex(dialog.FaultBox->findText("exception:N"));
  EXPECT_TRUE(dialog.ExceptionCode->isEnabled());
  dialog.ExceptionCode->setValue(4);
  dialog.FaultCount->setValue(2);
  dialog.ArmButton->click();
  EXPECT_EQ(responder_.Fault().Armed(), (Fault{FaultKind::Exception, 4}));
  // The status line adds the slave's address to the same fault text that the dialog shows by
  // itself.
  EXPECT_EQ(responder_.StatusText(), "slave 5; fault exception:4, 2 replies left");
  EXPECT_EQ(dialog.FaultState->text(), "fault exception:4, 2 replies left");
  EXPECT_EQ(Stored("Fault"), "exception:4");
  EXPECT_EQ(Stored("FaultCount"), "2");

  dialog.DisarmButton->click();
  EXPECT_FALSE(responder_.Fault().IsArmed());
  EXPECT_EQ(Stored("Fault"), "none");
  EXPECT_EQ(dialog.FaultState->text(), "No fault armed.");
  // Enabling, the accepted address list, arming and disarming make four. The refused list and the
  // fields set before arming are not counted.
  EXPECT_EQ(changes, 4);
}

}  // namespace
