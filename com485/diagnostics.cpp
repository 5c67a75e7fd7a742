/*
 * Filters a link's reports by kind and delivers those that pass to a window, a log file or both.
 * LogMessage looks the kind up in ErrorKinds, drops an immediate repeat, builds a tab-separated
 * line and hands it to PostToSink for the window and AppendLine for the file. The posted event
 * carries a slot number, not the text, which stays in MessageRing; that ring and RingIndex are
 * shared by all sinks.
 */
#include "com485/diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>

#include "platform/forms/dialogs.h"
#include "platform/forms/filename.h"

// Indexed by kind, so the order matters: kCommunicationError (1) has to meet "ce" and
// kCommunicationDebug (2) "cd".
const std::array<TErrorRec, kErrorKindCount> ErrorKinds = {{
    {"ne", "No error", false, false, false},
    {"ce", "Communication error", true, false, false},
    {"cd", "Communication debug", false, false, false},
    {"me", "Modbus error", true, false, false},
    {"md", "Modbus debug", false, false, false},
    {"le", "Line error", true, false, false},
    {"ld", "Line debug", false, false, false},
    {"uc", "User change", false, false, false},
    {"pc", "Param change", false, false, false},
    {"pr", "Press debug", false, false, false},
    {"pd", "Program debug", false, false, false},
    {"cr", "Creasing", false, true, true},
    {"co", "Comment", false, false, true},
    {"ma", "An mark", false, true, true},
}};

std::array<std::string, kMessageRingSize> MessageRing;
int RingIndex = 0;

namespace {

// Appends line and a line break to an existing file.
bool AppendLine(const std::string& fileName, const std::string& line) {
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return false;
  const std::string text = line + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  return ::close(fd) == 0 && written;
}

}  // namespace

// Indexes the table unchecked, so kind must be 0 to 13. ShowOn is not consulted: true does not
// promise that LogMessage will deliver.
bool WouldReport(const TDiagnosticsSink* sink, int kind) {
  return sink != nullptr && (ErrorKinds[kind].Show || ErrorKinds[kind].Log);
}

void PostToSink(TDiagnosticsSink& sink, int kind, const std::string& line) {
  MessageRing[RingIndex] = line;
  if (sink.Window) QCoreApplication::postEvent(sink.Window, new SinkMessage(RingIndex, kind));
  RingIndex = (RingIndex + 1) % kMessageRingSize;
}

void LogMessage(TDiagnosticsSink* sink, int kind, const std::string& text) {
  if (sink == nullptr || kind < 0 || kind >= kErrorKindCount) return;
  const TErrorRec& entry = ErrorKinds[kind];
  const bool show = sink->ShowOn && entry.Show;
  if (!show && !entry.Log) return;
  // Compared without the prefix, so a prefix that changes from call to call does not defeat the
  // check.
  if (text == sink->LastText) return;
  sink->LastText = text;
  std::string line = std::string(entry.Code) + "\t" + text;
  if (sink->GetPrefix) line = sink->GetPrefix() + "\t" + line;
  if (show) PostToSink(*sink, kind, line);
  // While LogFailed is set no further write is tried, so a bad log file brings up one message box,
  // not one per line.
  if (!sink->LogFailed && entry.Log) {
    if (AppendLine(sink->LogFileName, line)) {
      sink->LogFailed = false;
    } else {
      ShowMessage("Can't write log file " + FileNameAsText(sink->LogFileName) + "!");
      sink->LogFailed = true;
    }
  }
}
