#pragma once
// A window of the counts per Modbus device on a terminal window's line: per
// slave address, requests, replies, exceptions, CRC errors, no replies,
// timing flags and response times. It refreshes itself while shown; Copy
// (Ctrl+C or its button) gives the table as tab-separated text.

#include <QDialog>
#include <functional>
#include <map>

#include "modbus/rtumonitor.h"

class QTableWidget;
class QTimer;

class DeviceCountsDialog : public QDialog {
  Q_OBJECT
 public:
  using Counts = std::function<const std::map<uint8_t, DeviceCounts>&()>;
  DeviceCountsDialog(Counts counts, QWidget* parent = nullptr);
  // Shows the counts as they are now.
  void Refresh();
  // The table as Copy gives it.
  QString Text() const;
  QTableWidget* Table() const { return table_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  Counts counts_;
  QTableWidget* table_ = nullptr;
  QTimer* refresh_ = nullptr;
};
