// What the idle program costs: varvik with both windows open on rs485bus
// nodes and nothing arriving. Counts the context switches of all its threads
// (voluntary ones are its wake-ups) and its CPU time over a span.
//   idle_bench [seconds, default 10] [varvik program, default the one built here]
// The platform is the environment's: QT_QPA_PLATFORM=offscreen, or an X
// server in DISPLAY (start Xvfb and a window manager first).

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <fstream>
#include <string>

#include "busprocess.h"
#include "support/procfields.h"

namespace {

struct Counts {
  long voluntary = 0, involuntary = 0;
  double cpu = 0;
};

Counts Sample(qint64 pid) {
  Counts c;
  const QString tasks = QString("/proc/%1/task").arg(pid);
  for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const std::string status = (tasks + "/" + tid + "/status").toStdString();
    c.voluntary += ProcField(status, "voluntary_ctxt_switches:");
    c.involuntary += ProcField(status, "nonvoluntary_ctxt_switches:");
  }
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  long ticks = 0;
  for (int i = 1; i <= 15 && stat >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stol(field);
  c.cpu = double(ticks) / double(sysconf(_SC_CLK_TCK));
  return c;
}

bool HoldsPorts(qint64 pid, const BusProcess& bus) {
  int held = 0;
  for (const QFileInfo& fd :
       QDir(QString("/proc/%1/fd").arg(pid)).entryInfoList(QDir::Files | QDir::System)) {
    const std::string target = fd.symLinkTarget().toStdString();
    held += target == bus.Device(3) || target == bus.Device(4);
  }
  return held == 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::stoi(argv[1]) : 10;
  const QString program = argc > 2 ? argv[2] : VARVIK_PATH;
  QTemporaryDir dir;
  BusProcess bus;
  if (!bus.Start(RS485BUS_PATH, {"--dir", dir.path().toStdString(), "--nodes", "3,4"})) return 1;
  {
    std::ofstream ini((dir.path() + "/varvik.ini").toStdString());
    ini << "[Ports]\n3=" << bus.Link(3) << "\n4=" << bus.Link(4)
        << "\n\n[Com485_1-Params]\nPort=4\n";
  }
  QProcess varvik;
  varvik.setWorkingDirectory(dir.path());
  varvik.setProcessChannelMode(QProcess::ForwardedChannels);
  varvik.start(program, {});
  if (!varvik.waitForStarted()) return 1;
  const qint64 pid = varvik.processId();
  for (int i = 0; i < 300 && !HoldsPorts(pid, bus); ++i)
    QThread::msleep(100);
  if (!HoldsPorts(pid, bus)) {
    std::fprintf(stderr, "idle_bench: varvik did not open both ports\n");
    varvik.kill();
    varvik.waitForFinished();
    return 1;
  }
  QThread::sleep(3);  // the start settles: windows shown, first paints done
  const Counts before = Sample(pid);
  QThread::sleep(seconds);
  const Counts after = Sample(pid);
  const int threads = int(
      QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
  varvik.terminate();
  varvik.waitForFinished(10000);
  bus.Stop();

  const QByteArray platform = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
                                  ? QByteArray("xcb, DISPLAY ") + qgetenv("DISPLAY")
                                  : qgetenv("QT_QPA_PLATFORM");
  std::printf("| %s | %d | %d s | %.1f | %.1f | %.2f %% |\n", platform.constData(), threads,
              seconds, double(after.voluntary - before.voluntary) / seconds,
              double(after.involuntary - before.involuntary) / seconds,
              100 * (after.cpu - before.cpu) / seconds);
  return 0;
}
