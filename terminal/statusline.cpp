/*
 * Builds the status text from a snapshot of facts and fits it into a label. Changed only asks the
 * paced action for a refresh; Refresh then calls Facts, adds the connection text and counters kept
 * here, and stops if the text is the same as before. Otherwise it keeps the full text for the
 * tooltip and for refitting, and ShowFitted derives the shortened one. A resize refits the kept
 * text without asking for facts again.
 */
#include "terminal/statusline.h"

#include <cstdio>

namespace {

constexpr auto kRefreshInterval = std::chrono::milliseconds(100);

// The system's reason: what follows the last ": " of "open /dev/x: reason".
std::string Reason(const std::string& text) {
  // The last ": " is taken because the device name before it may hold one too; a text without any
  // is returned whole.
  const size_t colon = text.rfind(": ");
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

std::string Milliseconds(std::chrono::steady_clock::duration d) {
  char text[32];
  // The conversion to a floating-point count keeps the fraction: 1340 microseconds give "1.3 ms".
  std::snprintf(text, sizeof text, "%.1f ms", std::chrono::duration<double, std::milli>(d).count());
  return text;
}

}  // namespace

std::string ConnectionText(const StatusFacts& f) {
  if (f.open) return f.openError.empty() ? "open" : "open, " + Reason(f.openError);
  return f.openError.empty() ? "closed" : "cannot open: " + Reason(f.openError);
}

std::string StatusText(const StatusFacts& f, const std::string& connection,
                       const std::vector<std::pair<std::string, std::uint64_t>>& counters) {
  // What a person needs first comes first: a narrow window cuts the rest.
  std::string text = "Port " + std::to_string(f.port) + " | ";
  text += connection.empty() ? ConnectionText(f) : connection;
  if (!f.network.empty()) text += " | " + f.network;
  text += " | RX " + std::to_string(f.received) + " TX " + std::to_string(f.sent);
  for (const auto& [name, value] : counters)
    text += " | " + name + " " + std::to_string(value);
  text += " | echo err " + std::to_string(f.echoErrors);
  if (f.dropped > 0) text += " | dropped oldest " + std::to_string(f.dropped);
  if (!f.captureTrouble.empty()) text += " | " + f.captureTrouble;
  text += " | resp " + (f.response ? Milliseconds(*f.response) : std::string("\u2013"));
  text += " | " + std::to_string(f.baud) + " baud";
  if (f.rs485BySystem) text += " | kernel RS-485 on";
  if (!f.answering.empty()) text += " | " + f.answering;
  if (!f.capture.empty()) text += " | capture " + f.capture;
  if (!f.device.empty()) text += " | " + f.device;
  return text;
}

StatusLine::StatusLine(QWidget* parent)
    : QLabel(parent),
      refresh_(
          kRefreshInterval, [this] { Refresh(); }, this) {
  setObjectName("StatusLine");
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setTextFormat(Qt::PlainText);
  setFixedHeight(fontMetrics().height() + 2 * frameWidth() + 2);
  setIndent(2);
}

void StatusLine::SetConnectionText(const std::string& text) {
  connection_ = text;
  Changed();
}

void StatusLine::SetCounter(const std::string& name, std::uint64_t value) {
  // A linear search rather than a map keeps the counters in the order in which they were first
  // set.
  for (auto& counter : counters_)
    if (counter.first == name) {
      counter.second = value;
      Changed();
      return;
    }
  counters_.emplace_back(name, value);
  Changed();
}

void StatusLine::Changed() {
  refresh_.Request();
}

void StatusLine::Refresh() {
  // Without a source of facts the line stays as it is; Facts is assigned after construction, and a
  // refresh may come before that.
  if (!Facts) return;
  const StatusFacts facts = Facts();
  const QString text = QString::fromStdString(StatusText(facts, connection_, counters_));
  if (text == fullText_) return;
  fullText_ = text;
  // Kept apart from the full text so that ShowFitted can find the name in it and shorten it alone.
  device_ = QString::fromStdString(facts.device);
  setToolTip(fullText_);
  ShowFitted();
}

void StatusLine::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  ShowFitted();
}

void StatusLine::ShowFitted() {
  const int room = qMax(0, contentsRect().width() - 2 * indent());
  const QFontMetrics metrics = fontMetrics();
  QString text = fullText_;
  // A long device name gives up its middle first, so that the counts stay in sight.
  const qsizetype at = device_.isEmpty() ? -1 : text.lastIndexOf(device_);
  // The device is the last field, so its last occurrence is the right one even if an earlier field
  // holds the same characters.
  if (at >= 0 && metrics.horizontalAdvance(text) > room) {
    // The name gets what the other fields leave: with room for 400 pixels and 350 taken by the
    // others, it is elided to 50. If they alone exceed the room, it gets 0.
    const int others = metrics.horizontalAdvance(QString(text).remove(at, device_.size()));
    const QString device = metrics.elidedText(device_, Qt::ElideMiddle, qMax(0, room - others));
    text.replace(at, device_.size(), device.isEmpty() ? QString(QChar(0x2026)) : device);
  }
  // Cuts at the right whatever still does not fit; a text that fits passes unchanged.
  setText(metrics.elidedText(text, Qt::ElideRight, room));
}
