#pragma once
// The slave's table as rows for a table view: one row an entry, by table
// kind and address, with the value in decimal and in hex. Values are edited
// in place (decimal or 0x hex in the value column, hex in the hex column);
// a value the table cannot hold is refused with why, never changed into
// another. Refresh shows what a master wrote meanwhile.

#include <QAbstractTableModel>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/slavetable.h"
#include "device/slavetablecsv.h"

class SlaveSetup;

// "coil", "discrete", "input" or "holding".
QString SlaveTableKindText(SlaveTableKind kind);

class SlaveTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { KindColumn, AddressColumn, ValueColumn, HexColumn, ColumnCount };

  explicit SlaveTableModel(SlaveSetup& setup, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Takes an edited value; a bad one is refused through OnRefused and changes nothing.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // Adds an entry from the texts typed; its row, or none with `why` said
  // when a text is bad or the address is in the table already.
  std::optional<int> Add(SlaveTableKind kind, const std::string& address, const std::string& value,
                         std::string& why);
  // As Add, but an entry at that address already takes the value.
  std::optional<int> Put(SlaveTableKind kind, const std::string& address, const std::string& value,
                         std::string& why);
  // Takes the entries of these rows out of the table.
  void Remove(std::vector<int> rows);
  // Replaces the table by the file's (see SlaveSetup::LoadTable).
  std::optional<SlaveTableProblem> Load(const std::string& path);
  // Shows the table as it is now: values written meanwhile, entries come or gone.
  void Refresh();

  // The entry of a row: its table kind and address.
  std::pair<SlaveTableKind, uint16_t> EntryOf(int row) const { return rows_[size_t(row)]; }
  // Told why an edit was refused: "holding 3: value "70000" is not a number from 0 to 65535".
  std::function<void(const std::string& why)> OnRefused;

 private:
  using Entry = std::pair<SlaveTableKind, uint16_t>;
  std::vector<Entry> EntriesNow() const;
  // Rows and values from the table as it is.
  void TakeEntries();

  SlaveSetup& setup_;
  std::vector<Entry> rows_;
  std::vector<uint16_t> values_;  // as shown, one a row
};
