// The command line: any arguments give one action; a run's settings are
// whole (an absolute INI file, named devices and folder), and written out as
// options again they read back as the same settings.
#include <QFile>

#include "app/commandline.h"
#include "fuzz/fuzzinput.h"

namespace {

// Splits the text at zero bytes, after a fixed program name. "a\0b" gives varvik, a and b; an
// empty text still gives one empty argument, and so does a zero byte at the end. Eleven pieces at
// most are taken and the rest is dropped.
QStringList Arguments(const std::string& text) {
  QStringList arguments{"varvik"};
  size_t from = 0;
  while (from <= text.size() && arguments.size() < 12) {
    // With no zero byte left, find gives npos and min turns that into the text's end; from then
    // lands one past the size, which ends the loop.
    const size_t zero = std::min(text.find('\0', from), text.size());
    arguments << QString::fromUtf8(text.data() + from, qsizetype(zero - from));
    from = zero + 1;
  }
  return arguments;
}

// The inverse of parsing for a run: a setting that is empty or absent gets no option, so the
// second parse has to leave it unset too. Port 3 becomes "--port3=" and its device.
QStringList AsOptions(const CommandLine& line) {
  QStringList arguments{"varvik"};
  if (!line.settings.iniFile.empty())
    arguments << "--ini=" + QFile::decodeName(QByteArray::fromStdString(line.settings.iniFile));
  for (const auto& [port, device] : line.settings.portDevices)
    arguments << QString("--port%1=").arg(port) +
                     QFile::decodeName(QByteArray::fromStdString(device));
  if (line.captureFolder)
    arguments << "--capture=" + QFile::decodeName(QByteArray::fromStdString(*line.captureFolder));
  return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const CommandLine line = ParseCommandLine(Arguments(in.Rest()));
  if (line.action == CommandLine::Action::Fail) {
    Require(!line.error.isEmpty(), "a failure without a reason");
    return 0;
  }
  if (line.action != CommandLine::Action::Run) return 0;
  // The empty test must come first, since front() needs a character.
  Require(line.settings.iniFile.empty() || line.settings.iniFile.front() == '/',
          "a relative INI file: " + line.settings.iniFile);
  for (const auto& [port, device] : line.settings.portDevices)
    Require((port == 3 || port == 4) && !device.empty(), "a port without a device");
  Require(!line.captureFolder || !line.captureFolder->empty(), "an empty capture folder");
  // Reached by runs alone, as the other actions have returned above.
  const CommandLine again = ParseCommandLine(AsOptions(line));
  Require(again.action == CommandLine::Action::Run,
          "the options do not run: " + again.error.toStdString());
  Require(again.settings.iniFile == line.settings.iniFile &&
              again.settings.portDevices == line.settings.portDevices &&
              again.captureFolder == line.captureFolder,
          "the options read back as other settings");
  return 0;
}
