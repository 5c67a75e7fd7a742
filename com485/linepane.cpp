// The pane of the link's dialog beside the panel of its port, baud and
// transmit options: the device list, the manual modem lines and the driver's
// RS-485 mode.

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "KParam/kcheckbox.h"
#include "KParam/tkparam.h"
#include "com485/com485.h"
#include "com485/linkplatform.h"
#include "platform/forms/checkbox.h"
#include "platform/forms/controls.h"
#include "platform/forms/panel.h"
#include "platform/serial/portlist.h"

namespace {

// The order must match the header labels given in AddLinePane. The kPath column also carries the
// raw path bytes under Qt::UserRole.
enum Column { kDevice, kDescription, kPath };

// Joins the parts that are not empty with single blanks: maker "Acme", no product and serial "12"
// give "Acme 12", and without a maker there is no leading blank.
std::string Description(const SerialDeviceInfo& info) {
  std::string text = info.maker;
  for (const std::string& part : {info.product, info.serialNumber})
    if (!part.empty()) text += (text.empty() ? "" : " ") + part;
  return text;
}

// For display only. Bytes that are not valid in the local encoding do not survive the conversion,
// so a path that will be opened or compared must not be read back from a shown text.
QString Q(const std::string& text) {
  return QString::fromLocal8Bit(text.c_str());
}

// A device's path as the list keeps it: the file system's bytes, which a shown text may not hold.
QByteArray PathData(const std::string& path) {
  return QByteArray(path.data(), qsizetype(path.size()));
}

// Gives back the exact bytes PathData stored, ready to be compared with a mapped path or saved by
// UseDevice.
std::string PathOf(const QTreeWidgetItem& item) {
  return item.data(kPath, Qt::UserRole).toByteArray().toStdString();
}

}  // namespace

void TCom485::AddLinePane() {
  PanelLine = new TPanel(this);
  PanelLine->SetName("PanelLine");
  PanelLine->setGeometry(138, 0, 300, 240);
  PanelLine->SetAlign(alClient);
  PanelLine->SetBevelInner(bvLowered);
  PanelLine->SetBevelWidth(2);
  PanelLine->SetCaption(" ");

  LabelDevices = new TLabel(this, PanelLine);
  LabelDevices->SetName("LabelDevices");
  LabelDevices->setText("De&vices");
  ListDevices = new QTreeWidget(PanelLine);
  ListDevices->setObjectName("ListDevices");
  ListDevices->setMinimumSize(292, 80);
  ListDevices->setRootIsDecorated(false);
  ListDevices->setHeaderLabels({"Device", "Description", "Path"});
  ListDevices->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  LabelDevices->setBuddy(ListDevices);
  // Shared by activating a row and by the button; with no current row it does nothing.
  const auto useChosen = [this] {
    if (const QTreeWidgetItem* item = ListDevices->currentItem()) UseDevice(PathOf(*item));
  };
  connect(ListDevices, &QTreeWidget::itemActivated, this, useChosen);

  AddAddressField();

  ButtonUseDevice = new TButton(this, PanelLine);
  ButtonUseDevice->SetName("ButtonUseDevice");
  ButtonUseDevice->setMinimumHeight(23);
  // The lambda is copied into the handler because the local one is gone when AddLinePane returns.
  ButtonUseDevice->OnClick = [useChosen](QObject*) { useChosen(); };
  LabelDevice = new TLabel(this, PanelLine);
  LabelDevice->SetName("LabelDevice");
  LabelDevice->setTextInteractionFlags(Qt::TextSelectableByMouse);

  CBLineDTR = AddLineToggle("CBLineDTR", "&DTR", ModemLine::Dtr);
  CBLineRTS = AddLineToggle("CBLineRTS", "&RTS", ModemLine::Rts);
  LabelLines = new TLabel(this, PanelLine);
  LabelLines->SetName("LabelLines");

  GroupKernel = new TGroupBox(this, PanelLine);
  GroupKernel->SetName("GroupKernel");
  GroupKernel->setTitle("Kernel RS-485");
  const auto addBox = [this](const char* name, const char* caption) {
    auto* box = new TkCheckBox(this, GroupKernel);
    box->SetName(name);
    box->SetCaption(caption);
    box->Ini()->SetAutoSave(true);
    return box;
  };
  CBKernelRS485 = addBox("CBKernelRS485", "&Kernel mode");
  CBRtsOnSend = addBox("CBRtsOnSend", "RTS on &send");
  CBRtsOnSend->SetState(cbChecked);  // the usual polarity, unless stored otherwise
  CBRtsAfterSend = addBox("CBRtsAfterSend", "RTS &after send");
  ParamRS485Before = AddDelay("ParamRS485Before", "Before ms");
  ParamRS485After = AddDelay("ParamRS485After", "After ms");
  LabelKernel = new TLabel(this, GroupKernel);
  LabelKernel->SetName("LabelKernel");
  LabelKernel->setWordWrap(true);
  // Room for its longest say, so that the dialog keeps its size.
  LabelKernel->setMinimumHeight(2 * LabelKernel->fontMetrics().lineSpacing());
  // Must wait until the parts above exist, since the layout code dereferences each of them,
  // LabelAddress and EditAddress included.
  LayOutLinePane();

  portList_ = CreateSerialPortList();
  // Changes that arrive while the dialog is hidden can be ignored, because OnShow fills the list
  // afresh. Both handlers lead to ShowDevices, which reads portList_, so the list object is
  // created before they are set.
  portList_->OnChange([this] {
    if (isVisible()) ShowDevices();
  });
  OnShow = [this](QObject*) {
    ShowDevices();
    ShowAddresses();
  };
}

// The pane's parts in rows; the device list takes what room is left over.
void TCom485::LayOutLinePane() {
  auto* kernel = new QGridLayout(GroupKernel);
  kernel->setContentsMargins(4, 2, 4, 4);
  kernel->setVerticalSpacing(2);
  kernel->addWidget(CBKernelRS485, 0, 0);
  kernel->addWidget(CBRtsOnSend, 1, 0);
  kernel->addWidget(CBRtsAfterSend, 1, 1);
  kernel->addWidget(ParamRS485Before, 2, 0);
  kernel->addWidget(ParamRS485After, 2, 1);
  kernel->addWidget(LabelKernel, 3, 0, 1, 2);

  auto* device = new QHBoxLayout;
  device->addWidget(ButtonUseDevice);
  device->addWidget(LabelDevice, 1);
  auto* lines = new QHBoxLayout;
  lines->addWidget(CBLineDTR);
  lines->addWidget(CBLineRTS);
  lines->addWidget(LabelLines, 1);

  // Only the list takes height beyond what the parts need.
  for (QWidget* part : std::initializer_list<QWidget*>{LabelDevices, LabelDevice, LabelLines,
                                                       GroupKernel, LabelKernel}) {
    // A fixed vertical policy holds each of these at its preferred height, leaving the extra
    // height to the list, which is added with stretch 1.
    QSizePolicy policy = part->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Fixed);
    part->setSizePolicy(policy);
  }
  auto* pane = new QVBoxLayout(PanelLine);
  pane->setContentsMargins(4, 4, 4, 4);
  pane->setSpacing(3);
  pane->addWidget(LabelDevices);
  pane->addWidget(ListDevices, 1);
  auto* address = new QHBoxLayout;
  // Reserves the full width of the caption, so that a narrow dialog takes room from the edit field
  // and does not cut the label.
  LabelAddress->setMinimumWidth(
      LabelAddress->fontMetrics().horizontalAdvance(LabelAddress->text()));
  address->addWidget(LabelAddress);
  address->addWidget(EditAddress, 1);
  pane->addLayout(address);
  pane->addLayout(device);
  pane->addLayout(lines);
  pane->addWidget(GroupKernel);
  FitLinePane();
}

// The Part's panel keeps its 138 pixels; the dialog grows until the pane's
// parts have the room they need.
void TCom485::FitLinePane() {
  QLayout* pane = PanelLine->layout();
  // Brings the layout up to date first; otherwise the sizes read below could still be those from
  // before a text changed.
  pane->activate();
  const QSize needs = pane->totalMinimumSize();
  // With Panel1 at 138 pixels and a pane that needs 300, the dialog's minimum width becomes 438.
  const int width = Panel1->width() + needs.width();
  // The word-wrapped LabelKernel can make the height depend on the width, so the height is asked
  // for at the width just computed. It never falls below 240.
  const int height = std::max(
      240, pane->hasHeightForWidth() ? pane->totalHeightForWidth(needs.width()) : needs.height());
  setMinimumSize(width, height);
  // Each dimension only grows, so a size the user has enlarged is kept: 500 by 200 against a
  // minimum of 438 by 240 becomes 500 by 240.
  if (this->width() < width || this->height() < height)
    resize(std::max(this->width(), width), std::max(this->height(), height));
}

// The handler reads the box at the moment of the click and passes the new state on; SetLineByHand
// then redraws both boxes, which may undo the tick if the line was not driven.
TCheckBox* TCom485::AddLineToggle(const char* name, const char* caption, ModemLine line) {
  auto* box = new TCheckBox(this, PanelLine);
  box->SetName(name);
  box->SetCaption(caption);
  box->OnClick = [this, box, line](QObject*) { SetLineByHand(line, box->Checked()); };
  return box;
}

// Builds one delay field in milliseconds, starting at 0 with a maximum of 1000. ApplyKernelRs485
// reads the value when the options are applied, so an edit alone does not reach the driver.
TkParam* TCom485::AddDelay(const char* name, const char* caption) {
  auto* param = new TkParam(this, GroupKernel);
  param->SetName(name);
  param->setFixedHeight(17);
  param->setMinimumWidth(130);
  param->SetCaption(caption);
  param->SetValue(0);
  param->SetLabelWidth(60);
  param->MaxValue = 1000;
  param->Ini()->SetAutoSave(false);
  param->Ini()->SetGenName("Param");
  return param;
}

void TCom485::RefreshDevices() {
  ShowDevices();
}

// Rebuilds the list from scratch while keeping the user's choice, and marks with " *" the device
// the current port is mapped to. It runs on show, on a device change and after UseDevice.
void TCom485::ShowDevices() {
  const std::string mapped = CurrentLinkPlatform().DevicePath(Port());
  ButtonUseDevice->setText(QString("&Use for port %1").arg(Port()));
  LabelDevice->setText(Q("Port " + std::to_string(Port()) + ": " + mapped));
  LabelDevice->setToolTip(Q(mapped));
  // Copied out before clear(), which deletes the items.
  const std::string chosen = ListDevices->currentItem() ? PathOf(*ListDevices->currentItem()) : "";
  ListDevices->clear();
  for (const SerialDeviceInfo& info : portList_->Devices()) {
    auto* item = new QTreeWidgetItem(ListDevices);
    item->setText(kDevice, Q(info.kernelName));
    item->setText(kDescription, Q(Description(info)));
    item->setText(kPath, Q(info.path));
    item->setData(kPath, Qt::UserRole, PathData(info.path));
    item->setToolTip(kPath, Q(info.devicePath));
    // The mapping may name the device by either of its two paths, so both are compared.
    const bool isMapped = info.path == mapped || info.devicePath == mapped;
    if (isMapped) item->setText(kDevice, Q(info.kernelName + " *"));
    // With no earlier choice the mapped device is selected. If the chosen device has been
    // unplugged, chosen is not empty and matches no row, so the loop selects nothing and the
    // button cannot quietly act on another device.
    if (info.path == chosen || (chosen.empty() && isMapped)) ListDevices->setCurrentItem(item);
  }
  // The texts just set may need more room than before, for instance a longer mapped path in
  // LabelDevice.
  FitLinePane();
}
