/*
 * Shows a table of counts per device that renews itself twice a second while the dialog is
 * visible. The counts come from a callback that is asked anew on each read, so the dialog stores
 * no counts of its own. Text turns them into tab-separated lines, and the table is parsed back
 * from that same text, so screen and clipboard share one format. Showing the dialog starts the
 * timer and hiding it stops it.
 */
#include "views/devicecountsdialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr auto kRefreshInterval = std::chrono::milliseconds(500);

}  // namespace

DeviceCountsDialog::DeviceCountsDialog(Counts counts, QWidget* parent)
    : QDialog(parent), counts_(std::move(counts)) {
  setWindowTitle(tr("Modbus Devices"));
  table_ = new QTableWidget(this);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  auto* note = new QLabel(
      tr("Times are measured on this computer when it reads the bytes; a USB adapter "
         "delivers them late and in bursts, which blurs response times and timing flags."),
      this);
  note->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  QPushButton* copy = buttons->addButton(tr("&Copy"), QDialogButtonBox::ActionRole);
  connect(copy, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(Text()); });
  // Close only hides the dialog, which stops the timer through hideEvent; the table stays for the
  // next show.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
  auto* copyKey = new QAction(this);
  copyKey->setShortcut(QKeySequence::Copy);
  connect(copyKey, &QAction::triggered, copy, &QPushButton::click);
  addAction(copyKey);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_, 1);
  layout->addWidget(note);
  layout->addWidget(buttons);
  refresh_ = new QTimer(this);
  refresh_->setInterval(kRefreshInterval);
  connect(refresh_, &QTimer::timeout, this, [this] { Refresh(); });
  resize(640, 260);
  Refresh();
}

QString DeviceCountsDialog::Text() const {
  return QString::fromStdString(DeviceCountsText(counts_()));
}

void DeviceCountsDialog::Refresh() {
  const QStringList lines = Text().split('\n', Qt::SkipEmptyParts);
  table_->setColumnCount(lines.isEmpty() ? 0 : int(lines[0].split('\t').size()));
  table_->setHorizontalHeaderLabels(lines.isEmpty() ? QStringList() : lines[0].split('\t'));
  table_->setRowCount(int(lines.size()) - 1);
  for (int row = 1; row < lines.size(); ++row) {
    const QStringList cells = lines[row].split('\t');
    for (int column = 0; column < cells.size(); ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // The table owns the item and deletes the one it replaces in that cell.
      table_->setItem(row - 1, column, item);
    }
  }
  table_->resizeColumnsToContents();
}

void DeviceCountsDialog::showEvent(QShowEvent* event) {
  // The timer first fires after a full interval; without this call the old counts would show until
  // then.
  Refresh();
  refresh_->start();
  QDialog::showEvent(event);
}

void DeviceCountsDialog::hideEvent(QHideEvent* event) {
  refresh_->stop();
  QDialog::hideEvent(event);
}
