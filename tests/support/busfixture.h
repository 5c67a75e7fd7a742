#pragma once
// A temporary working folder with rs485bus running on nodes 3, 4 and 5 (or
// more, with further options) and
// this program's INI file mapping ports 3 and 4 to nodes 3 and 4. Node 5 is
// the test's own: a raw port that writes onto the bus and reads from it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "busprocess.h"
#include "platform/forms/inifile.h"
#include "platform/forms/program.h"
#include "platform/serial/serialport_posix.h"

class BusFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    std::vector<std::string> args{"--dir", Dir(), "--nodes", BusNodes()};
    const std::vector<std::string> extra = ExtraBusArguments();
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(bus_.Start(RS485BUS_PATH, args));
    ini_ = Dir() + "/" + IniBaseName() + ".ini";
    WriteIni("Ports", "3", bus_.Link(3));
    WriteIni("Ports", "4", bus_.Link(4));
    node5_ = std::make_unique<PosixSerialPort>();
    ASSERT_TRUE(node5_->Open(bus_.Link(5)));
    ASSERT_TRUE(node5_->SetLineSettings({9600}));
    ASSERT_TRUE(node5_->SetTimeouts({100, 20, 500, 20, 500}));
  }
  // Derived fixtures end what uses the INI file before this runs.
  void TearDown() override {
    node5_.reset();
    bus_.Stop();
    QDir::setCurrent(previousDir_);
  }

  std::string Dir() const { return dir_.path().toStdString(); }
  std::string ReadIni(const std::string& section, const std::string& key) const {
    return TIniFile(ini_).ReadString(section, key, "<absent>");
  }
  void WriteIni(const std::string& section, const std::string& key, const std::string& value) {
    TIniFile(ini_).WriteString(section, key, value);
  }
  // The second window answers as the slave at `addresses`, its table
  // `tableRows` (CSV rows after the header) in table.csv beside the INI file.
  void WriteSecondWindowSlave(const std::string& addresses, const std::string& tableRows) {
    std::ofstream(Dir() + "/table.csv") << "table,address,value\n" << tableRows;
    WriteIni("Form1_1-Slave", "Enabled", "1");
    WriteIni("Form1_1-Slave", "Addresses", addresses);
    WriteIni("Form1_1-Slave", "Table", "table.csv");
  }
  // Writes bytes onto the bus from node 5.
  void WriteFromNode5(const std::string& bytes) {
    std::size_t written = 0;
    ASSERT_TRUE(node5_->Write(bytes, written));
    ASSERT_EQ(written, bytes.size());
  }

  // What node 5 has received and not yet read.
  std::string ReadFromNode5() {
    std::size_t waiting = 0;
    std::string bytes;
    if (!node5_->BytesWaiting(waiting) || waiting == 0) return bytes;
    EXPECT_TRUE(node5_->Read(waiting, bytes));
    return bytes;
  }

  // The bus's nodes (3, 4 and 5 at least) and further options of it.
  virtual std::string BusNodes() const { return "3,4,5"; }
  virtual std::vector<std::string> ExtraBusArguments() const { return {}; }

  // The INI file of the program under test: by default this test program's.
  virtual std::string IniBaseName() const {
    return QFileInfo(QString::fromStdString(ProgramFileName())).completeBaseName().toStdString();
  }

  QTemporaryDir dir_;
  QString previousDir_;
  BusProcess bus_;
  std::string ini_;
  std::unique_ptr<PosixSerialPort> node5_;
};
