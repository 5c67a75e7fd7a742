// Renders the two terminal windows, talking over rs485bus, and the keypad
// dialog to PNG files for the README:  screenshots <folder>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>

#include "KParam/kcheckbox.h"
#include "app/programtimeline.h"
#include "busprocess.h"
#include "com485/com485.h"
#include "numerot/formnumerot.h"
#include "platform/forms/application.h"
#include "platform/forms/controls.h"
#include "platform/forms/inifile.h"
#include "terminal/decodecontrol.h"
#include "deviceui/devicecontrol.h"
#include "deviceui/slavedialog.h"
#include "terminal/terminals.h"
#include "timeline/timelineview.h"
#include "timeline/timelinewindow.h"
#include "views/viewmenu.h"

// Returns 2 for a wrong call, and 1 when the bus does not start, a wait runs out or a picture is
// not saved. Each picture builds on the state the windows were left in by the one before, so the
// order of the sections matters.
int main(int argc, char** argv) {
  // Qt picks its platform plugin while the application object is built, so this has to come first.
  // A platform already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: screenshots <folder>\n");
    return 2;
  }
  // Made absolute before the working directory changes below; a relative folder would then point
  // into the temporary one.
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
  // Kept apart from ok: this one is for the pictures, ok for the waits. A failure is noted and the
  // run goes on, so the other pictures are still made.
  bool saved = true;
  bool ok = true;
  {
    // The windows live in this inner block, so they are gone before the bus stops and before the
    // temporary folder is removed.
    Terminals terminals;
    TForm1& first = terminals.Main();
    TForm1& second = terminals.Second();
    first.show();
    // A send purges its port's queues first: each waits for the echo of the last.
    auto send = [&](TForm1& from, TButton* button, const char* hex = nullptr) {
      if (hex) from.EditHex->setText(hex);
      // Read before the click, so that an echo arriving while the click is handled still counts as
      // new.
      const size_t before = from.Received().Size();
      button->click();
      // The wait stands left of && so that it runs even when ok is already false; otherwise the
      // later sends would go out without waiting for their echo.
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
      // Two windows with 16 pixels between them, as high as the taller one; what the shorter
      // leaves free stays white.
      QImage both(first.width() + second.width() + 16, std::max(first.height(), second.height()),
                  QImage::Format_RGB32);
      both.fill(Qt::white);
      QPainter painter(&both);
      painter.drawPixmap(0, 0, first.grab());
      painter.drawPixmap(first.width() + 16, 0, second.grab());
      // The painter has to let go of the image before it is saved.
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
    // The CRC, C4 0B, is typed out here because AppendCrc is set only for the next picture. The
    // request asks address 1 for two registers, and the reply below carries 0x002A and 0x01F4,
    // that is 42 and 500.
    send(first, first.ButtonSendHex, "01 03 00 00 00 02 C4 0B");
    QTest::qWait(300);
    send(second, second.ButtonSendHex, "01 03 04 00 2A 01 F4 0B 8C");
    QTest::qWait(100);
    // The picture is made first and the old result joined after it, so an earlier failure does not
    // skip this one.
    saved = sideBySide("frames.png") && saved;

    // Both windows decoding Modbus RTU: port 3 polls with +CRC, port 4 answers.
    for (TForm1* window : {&first, &second}) {
      window->ButtonClear->click();
      window->Decode->Change({DecodeProtocol::ModbusRtu});
      window->AppendCrc->setChecked(true);
      window->resize(640, 520);
    }
    // Pairs of request and reply, without their CRC. Address 0x11 is 17. The first reply holds 6
    // data bytes: 555, 0 and 100. In the third, 0x83 is function 3 with the top bit set, an
    // exception. A null reply means nobody answers: address 0 is a broadcast, and 0x12 is left to
    // time out.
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

    // Port 4 as slave 17 with its table window open; port 3 polls it.
    std::ofstream(dir.path().toStdString() + "/slave.csv")
        << "table,address,value\nholding,0,0x2A\nholding,1,500\nholding,2,7\nholding,3,0\n"
           "input,0,1234\ncoil,0,1\ncoil,1,0\n";
    // The stream that wrote slave.csv was a temporary, closed at the end of its statement, so the
    // file is complete when LoadTable reads it.
    SlaveDialog& table = *second.Slave;
    // Gives the path at once where a file dialog would otherwise have to be answered.
    table.ChooseFile = [&](bool) { return dir.path() + "/slave.csv"; };
    table.LoadTable();
    table.EnabledBox->setChecked(true);
    table.AddressesEdit->setText("17");
    // setText does not emit editingFinished, so it is emitted by hand, as if the address had been
    // typed and confirmed.
    emit table.AddressesEdit->editingFinished();
    first.Decode->Change({DecodeProtocol::ModbusRtu});
    first.AppendCrc->setChecked(true);
    first.resize(560, 500);
    second.resize(800, 500);  // wide enough for "slave 17" on its status line
    for (TForm1* window : {&first, &second})
      window->ButtonClear->click();
    // In turn: read holding registers 0 to 3, write 0x63 (99) to register 3, read coils 0 and 1,
    // read the registers again, and read input register 8, which slave.csv does not list.
    const char* requests[] = {"11 03 00 00 00 04", "11 06 00 03 00 63", "11 01 00 00 00 02",
                              "11 03 00 00 00 04", "11 04 00 08 00 01"};
    for (size_t i = 0; i < std::size(requests); ++i) {
      // Armed just before the fourth request, with a count of 1, after three requests have gone
      // through without it.
      if (i == 3) {
        table.FaultBox->setCurrentIndex(table.FaultBox->findText("crc"));
        table.FaultCount->setValue(1);
        table.Arm();
      }
      // Taken before the send, as the slave may answer while send still waits for the echo.
      const auto replies = second.Device->Replies();
      send(first, first.ButtonSendHex, requests[i]);
      ok = QTest::qWaitFor([&] { return second.Device->Replies() > replies; }, 5000) && ok;
      QTest::qWait(80);
    }
    table.resize(480, 500);
    table.show();
    table.Table->selectRow(3);
    QTest::qWait(700);  // the table window's refresh
    {
      QImage all(first.width() + second.width() + table.width() + 32,
                 std::max({first.height(), second.height(), table.height()}), QImage::Format_RGB32);
      all.fill(Qt::white);
      QPainter painter(&all);
      painter.drawPixmap(0, 0, first.grab());
      painter.drawPixmap(first.width() + 16, 0, second.grab());
      painter.drawPixmap(first.width() + second.width() + 32, 0, table.grab());
      painter.end();
      saved = all.save(out + "/device.png") && saved;
    }
    table.hide();

    // The timeline: port 3 polls slave 17, which answers after 8 to 30 ms;
    // port 3's sends raise DTR and RTS, wait for the transmitter and read
    // their echo.
    for (TkCheckBox* option :
         {first.Link->CBSetDTR, first.Link->CBSetRTS, first.Link->CBWaitTXEmpty,
          first.Link->CBWaitSame, first.Link->CBClearDTR, first.Link->CBClearRTS})
      option->SetState(cbChecked);
    // Emptied so that the polls of the last picture are not in this one.
    for (TForm1* window : {&first, &second})
      window->ButtonClear->click();
    second.Decode->Change({DecodeProtocol::ModbusRtu});
    {
      ProgramTimeline timeline(terminals, (dir.path() + "/screenshots.ini").toStdString());
      TimelineWindow& window = timeline.Window();
      for (int i = 0; i < 40; ++i) {
        // Gives 8, 15, 22, 29, 13 and so on. As 7 and 23 have no common factor, the first 23 turns
        // use each delay from 8 to 30 once.
        table.DelayBox->setValue(8 + (i * 7) % 23);
        // setValue does not emit editingFinished either.
        emit table.DelayBox->editingFinished();
        const auto replies = second.Device->Replies();
        send(first, first.ButtonSendHex, "11 03 00 00 00 02");
        ok = QTest::qWaitFor([&] { return second.Device->Replies() > replies; }, 5000) && ok;
        QTest::qWait(60);
      }
      window.resize(1100, 620);
      window.Open();
      QTest::qWait(300);
      // The last poll in sight: its send's steps, the response, the reply.
      const LaneModel& lane = window.Model().Lane(0);
      // Relies on the loop above having put at least one send in the lane.
      const SendSteps last = lane.SendAt(lane.SendCount() - 1);
      const auto reply = lane.ReplyTo(lane.SendCount() - 1);
      // From 3 ms before the send to 8 ms after the reply starts, or after the end of the send on
      // the line if no reply was found.
      const TimeNs from = ToNs(last.begin) - 3'000'000;
      const TimeNs to = (reply ? reply->start : ToNs(last.LineEnd())) + 8'000'000;
      window.View->SetFollows(false);
      // The label column shows no time, so its width is taken off first. A range of 20 ms over
      // 1000 pixels would give 20,000 ns a pixel.
      window.View->SetNsPerPixel(double(to - from) /
                                 (window.View->width() - TimelineView::kLabelWidth));
      window.View->SetLeft(from);
      window.Split->setSizes({330, 240});
      QTest::qWait(300);
      // Grabbed before the view is zoomed in below, since both halves of the picture come from the
      // same window.
      const QPixmap poll = window.grab();
      // Under it, the same send zoomed in to its steps.
      const TimeNs stepsFrom = ToNs(last.begin) - 150'000;
      // Needs the send to have its Ended step; the range runs 0.4 ms past it.
      const TimeNs stepsTo = ToNs(*last.At(SendStep::Ended)) + 400'000;
      window.View->SetNsPerPixel(double(stepsTo - stepsFrom) /
                                 (window.View->width() - TimelineView::kLabelWidth));
      window.View->SetLeft(stepsFrom);
      QTest::qWait(100);
      const QPixmap steps = window.View->grab(
          QRect(0, 0, window.View->width(), window.View->SendsBand(0)->bottom() + 4));
      // As wide as the whole window, with the zoomed strip 8 pixels below it.
      QImage both(poll.width(), poll.height() + steps.height() + 8, QImage::Format_RGB32);
      both.fill(Qt::white);
      QPainter painter(&both);
      painter.drawPixmap(0, 0, poll);
      painter.drawPixmap(0, poll.height() + 8, steps);
      painter.end();
      saved = both.save(out + "/timeline.png") && saved;
    }
    first.Decode->Change({});
    second.Decode->Change({});
    first.AppendCrc->setChecked(false);

    // Set up before AskNumber, which does not return until the keypad is closed: the timer fires
    // inside the dialog's event loop, takes the picture and closes it with mrCancel.
    QTimer::singleShot(300, [&] {
      TFormNumerot& keypad = TFormNumerot::Instance();
      saved = keypad.grab().save(out + "/keypad.png") && saved;
      keypad.SetModalResult(mrCancel);
    });
    double baud = 115200;
    AskNumber("Baud", baud, 0, 0, 12000000);
  }
  // Leaves the temporary folder before its destructor removes it, as some systems refuse to remove
  // a current directory.
  QDir::setCurrent(previous);
  bus.Stop();
  return saved && ok ? 0 : 1;
}
