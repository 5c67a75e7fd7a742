#include "app/form1.h"

#include <QFont>
#include <QSplitter>

#include "app/sendtext.h"
#include "app/viewmenu.h"
#include "com485/com485.h"
#include "platform/forms/controls.h"
#include "platform/forms/panel.h"
#include "savepos/savepos.h"

namespace {

// A tick reads at most this much, so that a line faster than the window can
// show never stops it from answering; the rest waits for the next tick.
constexpr size_t kMaxBytesPerTick = 4 << 20;
constexpr int kPieceMax = 255;
constexpr int kInterval = 10;  // ms
constexpr int kBusyInterval = 1;
// What a pty's input queue shows at most; a serial driver's is alike.
constexpr size_t kFullQueue = 4095;

}  // namespace

TForm1::TForm1(TComponent* owner) : TForm(owner) {
  OnCreate = [this](QObject* sender) { FormCreate(sender); };
  OnDestroy = [this](QObject* sender) { FormDestroy(sender); };
  InitForm("Form1", [this] { Resource(); });
}

TForm1::~TForm1() {
  DestroyForm();
}

void TForm1::Resource() {
  SetCaption("Varvik");
  SetLeft(315);
  SetTop(161);
  SetWidth(469);
  SetHeight(379);
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  setFont(font);

  Panel2 = new TPanel(this);
  Panel2->SetName("Panel2");
  Panel2->SetAlign(alTop);
  Panel2->SetHeight(97);
  Panel2->SetBevelInner(bvLowered);
  Panel2->SetBevelWidth(2);
  Panel2->SetCaption(" ");

  EditSend = new TEdit(this, Panel2);
  EditSend->SetName("EditSend");
  EditSend->setGeometry(8, 8, 297, 21);
  EditSend->setText("Kissa");
  ButtonSend = AddButton("ButtonSend", "&Send", {312, 8, 81, 33}, &TForm1::ButtonSendClick);
  ButtonSend->setDefault(true);
  ButtonOptions =
      AddButton("ButtonOptions", "&Options", {400, 8, 57, 33}, &TForm1::ButtonOptionsClick);
  EditHex = new TEdit(this, Panel2);
  EditHex->SetName("EditHex");
  EditHex->setGeometry(8, 40, 297, 49);
  EditHex->setText("0d 0a");
  ButtonSendHex =
      AddButton("ButtonSendHex", "Send&Hex", {312, 56, 81, 33}, &TForm1::ButtonSendHexClick);
  ButtonClear = AddButton("ButtonClear", "&Clear", {400, 56, 57, 33}, &TForm1::ButtonClearClick);
  SetTabOrder({EditSend, ButtonSend, ButtonClear, ButtonOptions, EditHex, ButtonSendHex});

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetAlign(alClient);
  Panel1->SetBevelInner(bvLowered);
  Panel1->SetCaption("Panel1");

  // The hex view over the splitter over the text view; dragging the splitter
  // changes the hex view's height.
  Splitter1 = new QSplitter(Qt::Vertical, Panel1);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setHandleWidth(8);
  Splitter1->setChildrenCollapsible(false);
  LabelHex = new ByteHexView(received_, Splitter1);
  LabelHex->setObjectName("LabelHex");
  Read = new ByteTextView(received_, Splitter1);
  Read->setObjectName("Read");
  QPalette palette = Read->viewport()->palette();
  palette.setColor(QPalette::Base, ColorToQColor(16777088));  // red 128, green 255, blue 255
  Read->viewport()->setPalette(palette);
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({151, 1000});
  SetAlign(Splitter1, alClient);

  TimerRead = new QTimer(this);
  TimerRead->setObjectName("TimerRead");
  TimerRead->setInterval(kInterval);
  BindEvent(TimerRead, &QTimer::timeout, [this] { TimerReadTimer(TimerRead); });
  TimerRead->start();

  SavePos = new TSavePos(this);
  SavePos->SetName("SavePos");
  SavePos->Ini()->SetAutoSave(true);
  SavePos->Ini()->SetIniSection("Pos");
  SavePos->SetNoPos(false);
  SavePos->SetNoSize(false);
}

TButton* TForm1::AddButton(const char* name, const char* caption, QRect bounds,
                           void (TForm1::*handler)(QObject*)) {
  auto* button = new TButton(this, Panel2);
  button->SetName(name);
  button->setGeometry(bounds);
  button->setText(caption);
  button->OnClick = [this, handler](QObject* sender) { (this->*handler)(sender); };
  return button;
}

void TForm1::FormCreate(QObject*) {
  ViewOptions = new ViewMenu(Name(), received_, {LabelHex, Read}, this);
  Link = new TCom485(this);
  ViewOptions->SetBaudRate(Link->Baud());
  Link->OpenPort();
}

void TForm1::FormDestroy(QObject*) {
  TimerRead->stop();
  delete Link;
  Link = nullptr;
}

void TForm1::ButtonSendClick(QObject*) {
  Link->Send(TextToSend(EditSend->text().toStdString(), ViewOptions->Settings().encoding));
}

void TForm1::ButtonSendHexClick(QObject*) {
  Link->Send(HexToSend(EditHex->text().toLatin1().toStdString()));
}

void TForm1::ButtonClearClick(QObject*) {
  received_.Clear();
  ViewsChanged();
}

void TForm1::ButtonOptionsClick(QObject*) {
  Link->show();
  Link->raise();
  Link->activateWindow();
}

void TForm1::TimerReadTimer(QObject*) {
  if (Link == nullptr) return;
  const size_t before = received_.Size();
  std::string piece;
  int count = 0;  // bytes known to wait; asked again once they are read
  while (received_.Size() - before < kMaxBytesPerTick) {
    if (count <= 0) count = Link->InCount();
    if (count <= 0) break;
    Link->Receive(std::min(count, kPieceMax), piece);
    if (piece.empty()) break;
    count -= int(piece.size());
    received_.Append(piece, Arrival::Now());
  }
  const size_t moved = received_.Size() - before;
  if (moved != 0) ViewsChanged();
  // A tick that found a full input queue has left the driver refilling it, and
  // a driver's queue holds little more than a tick's worth at the fastest
  // lines: ticks come sooner until one finds the line quiet.
  int interval = TimerRead->interval();
  if (moved >= kFullQueue) interval = kBusyInterval;
  if (moved == 0) interval = kInterval;
  if (TimerRead->interval() != interval) TimerRead->setInterval(interval);
}

void TForm1::ViewsChanged() {
  ViewOptions->SetBaudRate(Link ? Link->Baud() : 0);
  LabelHex->BytesChanged();
  Read->BytesChanged();
}
