// The pane of the link's dialog beside the panel of its port, baud and
// transmit options: the device list, the manual modem lines and the driver's
// RS-485 mode.

#include <QHeaderView>
#include <QTreeWidget>

#include "KParam/kcheckbox.h"
#include "KParam/tkparam.h"
#include "com485/com485.h"
#include "com485/linkplatform.h"
#include "platform/forms/checkbox.h"
#include "platform/forms/controls.h"
#include "platform/forms/panel.h"
#include "platform/serial/portlist.h"

namespace {

enum Column { kDevice, kDescription, kPath };

std::string Description(const SerialDeviceInfo& info) {
  std::string text = info.maker;
  for (const std::string& part : {info.product, info.serialNumber})
    if (!part.empty()) text += (text.empty() ? "" : " ") + part;
  return text;
}

QString Q(const std::string& text) {
  return QString::fromLocal8Bit(text.c_str());
}

// A device's path as the list keeps it: the file system's bytes, which a shown text may not hold.
QByteArray PathData(const std::string& path) {
  return QByteArray(path.data(), qsizetype(path.size()));
}

std::string PathOf(const QTreeWidgetItem& item) {
  return item.data(kPath, Qt::UserRole).toByteArray().toStdString();
}

}  // namespace

void TCom485::AddLinePane() {
  PanelLine = new TPanel(this);
  PanelLine->SetName("PanelLine");
  PanelLine->setGeometry(138, 0, 300, 240);
  PanelLine->SetAlign(alRight);
  PanelLine->SetBevelInner(bvLowered);
  PanelLine->SetBevelWidth(2);
  PanelLine->SetCaption(" ");

  LabelDevices = new TLabel(this, PanelLine);
  LabelDevices->SetName("LabelDevices");
  LabelDevices->setGeometry(6, 4, 200, 14);
  LabelDevices->setText("De&vices");
  ListDevices = new QTreeWidget(PanelLine);
  ListDevices->setObjectName("ListDevices");
  ListDevices->setGeometry(4, 19, 292, 56);
  ListDevices->setRootIsDecorated(false);
  ListDevices->setHeaderLabels({"Device", "Description", "Path"});
  ListDevices->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  LabelDevices->setBuddy(ListDevices);
  const auto useChosen = [this] {
    if (const QTreeWidgetItem* item = ListDevices->currentItem()) UseDevice(PathOf(*item));
  };
  connect(ListDevices, &QTreeWidget::itemActivated, this, useChosen);

  AddAddressField(79);

  ButtonUseDevice = new TButton(this, PanelLine);
  ButtonUseDevice->SetName("ButtonUseDevice");
  ButtonUseDevice->setGeometry(4, 103, 100, 23);
  ButtonUseDevice->OnClick = [useChosen](QObject*) { useChosen(); };
  LabelDevice = new TLabel(this, PanelLine);
  LabelDevice->SetName("LabelDevice");
  LabelDevice->setGeometry(108, 103, 188, 23);

  CBLineDTR = AddLineToggle("CBLineDTR", "&DTR", 6, ModemLine::Dtr);
  CBLineRTS = AddLineToggle("CBLineRTS", "&RTS", 60, ModemLine::Rts);
  LabelLines = new TLabel(this, PanelLine);
  LabelLines->SetName("LabelLines");
  LabelLines->setGeometry(112, 130, 184, 17);

  GroupKernel = new TGroupBox(this, PanelLine);
  GroupKernel->SetName("GroupKernel");
  GroupKernel->setTitle("Kernel RS-485");
  GroupKernel->setGeometry(4, 150, 292, 86);
  const auto addBox = [this](const char* name, const char* caption, int left, int top) {
    auto* box = new TkCheckBox(this, GroupKernel);
    box->SetName(name);
    box->setGeometry(left, top, 140, 17);
    box->SetCaption(caption);
    box->Ini()->SetAutoSave(true);
    return box;
  };
  CBKernelRS485 = addBox("CBKernelRS485", "&Kernel mode", 4, 15);
  CBRtsOnSend = addBox("CBRtsOnSend", "RTS on &send", 4, 32);
  CBRtsOnSend->SetState(cbChecked);  // the usual polarity, unless stored otherwise
  CBRtsAfterSend = addBox("CBRtsAfterSend", "RTS &after send", 148, 32);
  ParamRS485Before = AddDelay("ParamRS485Before", "Before ms", 4);
  ParamRS485After = AddDelay("ParamRS485After", "After ms", 148);
  LabelKernel = new TLabel(this, GroupKernel);
  LabelKernel->SetName("LabelKernel");
  LabelKernel->setGeometry(4, 67, 284, 15);

  portList_ = CreateSerialPortList();
  portList_->OnChange([this] {
    if (isVisible()) ShowDevices();
  });
  OnShow = [this](QObject*) {
    ShowDevices();
    ShowAddresses();
  };
}

TCheckBox* TCom485::AddLineToggle(const char* name, const char* caption, int left, ModemLine line) {
  auto* box = new TCheckBox(this, PanelLine);
  box->SetName(name);
  box->setGeometry(left, 130, 50, 17);
  box->SetCaption(caption);
  box->OnClick = [this, box, line](QObject*) { SetLineByHand(line, box->Checked()); };
  return box;
}

TkParam* TCom485::AddDelay(const char* name, const char* caption, int left) {
  auto* param = new TkParam(this, GroupKernel);
  param->SetName(name);
  param->setGeometry(left, 49, 140, 17);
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

void TCom485::ShowDevices() {
  const std::string mapped = CurrentLinkPlatform().DevicePath(Port());
  ButtonUseDevice->setText(QString("&Use for port %1").arg(Port()));
  LabelDevice->setText(Q("Port " + std::to_string(Port()) + ": " + mapped));
  LabelDevice->setToolTip(Q(mapped));
  const std::string chosen = ListDevices->currentItem() ? PathOf(*ListDevices->currentItem()) : "";
  ListDevices->clear();
  for (const SerialDeviceInfo& info : portList_->Devices()) {
    auto* item = new QTreeWidgetItem(ListDevices);
    item->setText(kDevice, Q(info.kernelName));
    item->setText(kDescription, Q(Description(info)));
    item->setText(kPath, Q(info.path));
    item->setData(kPath, Qt::UserRole, PathData(info.path));
    item->setToolTip(kPath, Q(info.devicePath));
    const bool isMapped = info.path == mapped || info.devicePath == mapped;
    if (isMapped) item->setText(kDevice, Q(info.kernelName + " *"));
    if (info.path == chosen || (chosen.empty() && isMapped)) ListDevices->setCurrentItem(item);
  }
}
