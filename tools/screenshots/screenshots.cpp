// Renders the two terminal windows, talking over rs485bus, and the keypad
// dialog to PNG files for the README:  screenshots <folder>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "busprocess.h"
#include "numerot/formnumerot.h"
#include "platform/forms/application.h"
#include "platform/forms/controls.h"
#include "platform/forms/inifile.h"
#include "terminal/decodecontrol.h"
#include "terminal/terminals.h"
#include "views/viewmenu.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: screenshots <folder>\n");
    return 2;
  }
  const QString out = QDir(argv[1]).absolutePath();
  QTemporaryDir dir;
  BusProcess bus;
  if (!bus.Start(RS485BUS_PATH, {"--dir", dir.path().toStdString(), "--nodes", "3,4"})) return 1;
  const QString previous = QDir::currentPath();
  QDir::setCurrent(dir.path());
  TIniFile ini("screenshots.ini");
  ini.WriteString("Ports", "3", bus.Link(3));
  ini.WriteString("Ports", "4", bus.Link(4));
  ini.WriteString("Com485_1-Params", "Port", "4");
  bool saved = true;
  bool ok = true;
  {
    Terminals terminals;
    TForm1& first = terminals.Main();
    TForm1& second = terminals.Second();
    first.show();
    // A send purges its port's queues first: each waits for the echo of the last.
    auto send = [&](TForm1& from, TButton* button, const char* hex = nullptr) {
      if (hex) from.EditHex->setText(hex);
      const size_t before = from.Received().Size();
      button->click();
      ok = QTest::qWaitFor([&] { return from.Received().Size() > before; }, 5000) && ok;
      QTest::qWait(50);
    };
    send(first, first.ButtonSend);
    send(first, first.ButtonSendHex);
    second.EditSend->setText("Hello from port 4");
    send(second, second.ButtonSend);
    send(second, second.ButtonSendHex);
    send(second, second.ButtonSendHex, "$31 $32 33|34 0d 0a");
    QTest::qWait(100);

    auto sideBySide = [&](const QString& name) {
      QImage both(first.width() + second.width() + 16, std::max(first.height(), second.height()),
                  QImage::Format_RGB32);
      both.fill(Qt::white);
      QPainter painter(&both);
      painter.drawPixmap(0, 0, first.grab());
      painter.drawPixmap(first.width() + 16, 0, second.grab());
      painter.end();
      return both.save(out + "/" + name);
    };
    saved = sideBySide("terminals.png");

    // Frames with their times and gaps, in wider windows.
    ViewSettings framed;
    framed.frames = framed.timestamps = true;
    for (TForm1* window : {&first, &second}) {
      window->ViewOptions->Change(framed);
      window->resize(640, 420);
    }
    second.EditSend->setText("Frame from port 4");
    send(second, second.ButtonSend);
    QTest::qWait(120);
    send(first, first.ButtonSendHex, "01 03 00 00 00 02 C4 0B");
    QTest::qWait(300);
    send(second, second.ButtonSendHex, "01 03 04 00 2A 01 F4 0B 8C");
    QTest::qWait(100);
    saved = sideBySide("frames.png") && saved;

    // Both windows decoding Modbus RTU: port 3 polls with +CRC, port 4 answers.
    for (TForm1* window : {&first, &second}) {
      window->ButtonClear->click();
      window->Decode->Change({DecodeProtocol::ModbusRtu});
      window->AppendCrc->setChecked(true);
      window->resize(640, 520);
    }
    const char* poll[][2] = {{"11 03 00 6B 00 03", "11 03 06 02 2B 00 00 00 64"},
                             {"11 06 00 01 00 03", "11 06 00 01 00 03"},
                             {"11 03 00 70 00 01", "11 83 02"},
                             {"00 06 00 01 00 05", nullptr},
                             {"12 01 00 13 00 0A", nullptr}};
    for (const auto& [request, reply] : poll) {
      send(first, first.ButtonSendHex, request);
      QTest::qWait(20);
      if (reply) send(second, second.ButtonSendHex, reply);
      QTest::qWait(60);
    }
    QTest::qWait(1200);  // the last request's time-out
    saved = sideBySide("decode.png") && saved;
    for (TForm1* window : {&first, &second}) {
      window->Decode->Change({});
      window->AppendCrc->setChecked(false);
    }

    QTimer::singleShot(300, [&] {
      TFormNumerot& keypad = TFormNumerot::Instance();
      saved = keypad.grab().save(out + "/keypad.png") && saved;
      keypad.SetModalResult(mrCancel);
    });
    double baud = 115200;
    AskNumber("Baud", baud, 0, 0, 12000000);
  }
  QDir::setCurrent(previous);
  bus.Stop();
  return saved && ok ? 0 : 1;
}
