/*
 * Presents the slave table in setup_ to a view as rows sorted by kind and address, and writes the
 * view's edits back to it. rows_ holds the keys and values_ the values last shown, index for
 * index, so both must change together. The table can also change from elsewhere; Refresh() finds
 * that by comparing it with these copies. Each change is wrapped in or followed by the Qt notice
 * that fits it, which keeps the view in step.
 */
#include "deviceui/slavetablemodel.h"

#include <algorithm>

#include "device/slavesetup.h"

namespace {

// A kind that holds bits gets one digit and the others four: 1 becomes 0x1 or 0x0001, and 255
// becomes 0x00FF. The digits are made upper case before the prefix is joined, so the x stays
// small.
QString HexText(SlaveTableKind kind, uint16_t value) {
  return "0x" + QString::number(value, 16).toUpper().rightJustified(HoldsBits(kind) ? 1 : 4, '0');
}

std::string EntryName(SlaveTableKind kind, uint16_t address) {
  return std::string(SlaveTableKindName(kind)) + " " + std::to_string(address);
}

}  // namespace

QString SlaveTableKindText(SlaveTableKind kind) {
  const std::string_view name = SlaveTableKindName(kind);
  // The length is passed along because a string_view need not end in a zero.
  return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

SlaveTableModel::SlaveTableModel(SlaveSetup& setup, QObject* parent)
    : QAbstractTableModel(parent), setup_(setup) {
  // rows_ is still empty, so this takes the entries over if the table has any.
  Refresh();
}

int SlaveTableModel::rowCount(const QModelIndex& parent) const {
  // Qt asks for the children of cells too; a flat table has none.
  return parent.isValid() ? 0 : int(rows_.size());
}

int SlaveTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant SlaveTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || size_t(index.row()) >= rows_.size()) return {};
  const auto [kind, address] = rows_[size_t(index.row())];
  const uint16_t value = values_[size_t(index.row())];
  if (role == Qt::TextAlignmentRole && index.column() != KindColumn)
    return int(Qt::AlignRight | Qt::AlignVCenter);
  // Editing starts from the displayed text, so the hex cell opens with its 0x form, which
  // setData() takes back.
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  switch (index.column()) {
    case KindColumn:
      return SlaveTableKindText(kind);
    case AddressColumn:
      return int(address);
    case ValueColumn:
      // Given as text, because Qt's default editor for a number is a spin box, in which 0x10 could
      // not be typed.
      return QString::number(value);
    case HexColumn:
      return HexText(kind, value);
  }
  return {};
}

QVariant SlaveTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[ColumnCount] = {"Table", "Address", "Value", "Hex"};
  return section >= 0 && section < ColumnCount ? tr(kTitles[section]) : QVariant();
}

Qt::ItemFlags SlaveTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  // Kind and address are the key that rows_ is sorted by, so they are not edited in place.
  if (index.column() == ValueColumn || index.column() == HexColumn) flags |= Qt::ItemIsEditable;
  return flags;
}

bool SlaveTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // An invalid index has column -1, which is not editable, so it ends here before rows_ is read.
  if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
  const auto [kind, address] = rows_[size_t(index.row())];
  // The column decides what digits mean: 10 is ten under Value but sixteen under Hex, where it
  // becomes 0x10.
  std::string text = value.toString().trimmed().toStdString();
  // The hex column takes hex digits alone too.
  if (index.column() == HexColumn && text.rfind("0x", 0) != 0 && text.rfind("0X", 0) != 0)
    text = "0x" + text;
  std::string why;
  const auto parsed = ParseSlaveTableValue(kind, text, why);
  if (!parsed) {
    if (OnRefused) OnRefused(EntryName(kind, address) + ": " + why);
    return false;
  }
  setup_.Table().Set(kind, address, *parsed);
  values_[size_t(index.row())] = *parsed;
  // Both columns show the one value, so both are told. The parameter hides the index() method,
  // hence this->.
  emit dataChanged(this->index(index.row(), ValueColumn), this->index(index.row(), HexColumn));
  return true;
}

// Every check comes before beginInsertRows, so a refusal leaves table and view untouched.
std::optional<int> SlaveTableModel::Add(SlaveTableKind kind, const std::string& address,
                                        const std::string& value, std::string& why) {
  const auto at = ParseSlaveTableAddress(address, why);
  if (!at) return std::nullopt;
  const auto parsed = ParseSlaveTableValue(kind, value, why);
  if (!parsed) return std::nullopt;
  if (setup_.Table().Get(kind, *at)) {
    why = EntryName(kind, *at) + " is in the table already";
    return std::nullopt;
  }
  const Entry entry{kind, *at};
  // The place that keeps rows_ sorted: with holding 1, 5 and 9 as rows 0 to 2, address 7 goes in
  // as row 2.
  const int row = int(std::lower_bound(rows_.begin(), rows_.end(), entry) - rows_.begin());
  // Qt must be told before the row count changes, and again after.
  beginInsertRows({}, row, row);
  setup_.Table().Set(kind, *at, *parsed);
  rows_.insert(rows_.begin() + row, entry);
  values_.insert(values_.begin() + row, *parsed);
  endInsertRows();
  return row;
}

std::optional<int> SlaveTableModel::Put(SlaveTableKind kind, const std::string& address,
                                        const std::string& value, std::string& why) {
  const auto at = ParseSlaveTableAddress(address, why);
  if (!at) return std::nullopt;
  if (!setup_.Table().Get(kind, *at)) return Add(kind, address, value, why);
  const auto parsed = ParseSlaveTableValue(kind, value, why);
  if (!parsed) return std::nullopt;
  // The table has the entry, so the search lands on it as long as rows_ lists the same entries as
  // the table.
  const int row =
      int(std::lower_bound(rows_.begin(), rows_.end(), Entry{kind, *at}) - rows_.begin());
  setup_.Table().Set(kind, *at, *parsed);
  values_[size_t(row)] = *parsed;
  emit dataChanged(index(row, ValueColumn), index(row, HexColumn));
  return row;
}

void SlaveTableModel::Remove(std::vector<int> rows) {
  std::sort(rows.begin(), rows.end());
  // Without this, row 3 given twice would also remove the entry that moved up into row 3.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  // From the last, so that the rows before keep their numbers.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    if (*row < 0 || size_t(*row) >= rows_.size()) continue;
    beginRemoveRows({}, *row, *row);
    // The key is read from rows_, so this has to come before the erase.
    setup_.Table().Remove(rows_[size_t(*row)].first, rows_[size_t(*row)].second);
    rows_.erase(rows_.begin() + *row);
    values_.erase(values_.begin() + *row);
    endRemoveRows();
  }
}

std::optional<SlaveTableProblem> SlaveTableModel::Load(const std::string& path) {
  beginResetModel();
  auto problem = setup_.LoadTable(path);
  // Done after a failed load as well: the reset has begun and must end with rows that match the
  // table.
  TakeEntries();
  endResetModel();
  return problem;
}

void SlaveTableModel::TakeEntries() {
  rows_ = EntriesNow();
  values_.clear();
  values_.reserve(rows_.size());
  for (const auto& [kind, address] : rows_)
    values_.push_back(setup_.Table().Get(kind, address).value_or(0));
}

// The order has to be that of Entry, kind before address, because the binary searches rely on it.
std::vector<SlaveTableModel::Entry> SlaveTableModel::EntriesNow() const {
  std::vector<Entry> entries;
  entries.reserve(setup_.Table().Size());
  for (SlaveTableKind kind : kSlaveTableKinds)
    for (const auto& [address, value] : setup_.Table().EntriesOf(kind))
      entries.emplace_back(kind, address);
  return entries;
}

void SlaveTableModel::Refresh() {
  // A reset costs the view its selection and any open editor, so it is kept for a changed set of
  // entries.
  if (EntriesNow() != rows_) {
    beginResetModel();
    TakeEntries();
    endResetModel();
    return;
  }
  // The same entries: tell only of the rows whose values changed.
  int first = -1;
  int last = -1;
  for (size_t row = 0; row < rows_.size(); ++row) {
    // Get finds each entry, since the comparison above showed the same keys.
    const uint16_t now = *setup_.Table().Get(rows_[row].first, rows_[row].second);
    if (now == values_[row]) continue;
    values_[row] = now;
    if (first < 0) first = int(row);
    last = int(row);
  }
  // One range covers all changes: rows 2 and 7 are told as 2 to 7. When nothing changed, first is
  // still -1 and the view is left alone.
  if (first >= 0) emit dataChanged(index(first, ValueColumn), index(last, HexColumn));
}
