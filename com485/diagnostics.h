#pragma once
// The diagnostics channel of a serial link: a table of report kinds decides
// whether a report is posted to a sink window and whether it is appended to
// the sink's log file. A link without a sink reports nothing and spends
// nothing on it.

#include <QEvent>
#include <QPointer>

#include <array>
#include <functional>
#include <string>

struct TErrorRec {
  const char* Code;
  const char* Name;
  bool IsError;
  bool Show;
  bool Log;
};

inline constexpr int kErrorKindCount = 14;
inline constexpr int kCommunicationError = 1;  // ReportError
inline constexpr int kCommunicationDebug = 2;  // ReportDebug
extern const std::array<TErrorRec, kErrorKindCount> ErrorKinds;

// Posted lines wait here for the sink window; a slot is reused after 64 posts.
inline constexpr int kMessageRingSize = 64;
extern std::array<std::string, kMessageRingSize> MessageRing;
extern int RingIndex;

// The message a sink window receives: number 1124, the ring slot and the kind.
class SinkMessage : public QEvent {
 public:
  static constexpr QEvent::Type kType = QEvent::Type(1024 + 100);
  SinkMessage(int slot, int kind) : QEvent(kType), Slot(slot), Kind(kind) {}
  const int Slot;
  const int Kind;
};

class TDiagnosticsSink {
 public:
  QPointer<QObject> Window;  // receives SinkMessage events
  bool ShowOn = false;
  bool LogFailed = false;
  std::string LogFileName;  // must exist: lines are appended, never created
  std::string LastText;
  std::function<std::string()> GetPrefix;
};

// Accepts text of a kind for the sink: posted, logged, both or neither.
void LogMessage(TDiagnosticsSink* sink, int kind, const std::string& text);
// Puts line into the ring and posts its slot and kind to the sink window.
void PostToSink(TDiagnosticsSink& sink, int kind, const std::string& line);

// Whether a report of this kind would reach the sink at all; callers test
// this before they build a report's text.
bool WouldReport(const TDiagnosticsSink* sink, int kind);
