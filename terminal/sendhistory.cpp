/*
 * Keeps the list of sent texts in memory and in the INI file, and lets a line edit step through
 * it. The constructor loads the list once; Add changes it and writes it out, while Older and Newer
 * only move at_ and hand back a text. An event filter, made a child of the edit, turns Up and Down
 * into those calls. RememberSent finds that child by its object name, so an edit without a history
 * is left alone.
 */
#include "terminal/sendhistory.h"

#include <QByteArrayView>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

#include "platform/forms/inifile.h"

namespace {

std::string Quoted(const std::string& text) {
  return '"' + text + '"';
}

std::string Unquoted(const std::string& value) {
  // A lone quote is both front and back, so the length is checked first and it stays as it is.
  // Only the outer pair goes: ""a"" becomes "a" with its own quotes kept.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    return value.substr(1, value.size() - 2);
  return value;
}

// A stored text as UTF-8: one that is not valid UTF-8 is an earlier version's Latin-1.
std::string StoredText(const std::string& value) {
  const std::string text = Unquoted(value);
  if (QByteArrayView(text).isValidUtf8()) return text;
  return QString::fromLatin1(text.data(), qsizetype(text.size())).toStdString();
}

// The history of an edit, as its child: steps on Up and Down.
class HistoryKeys : public QObject {
 public:
  HistoryKeys(QLineEdit& edit, const std::string& iniFileName, const std::string& section)
      : QObject(&edit), edit_(edit), history_(iniFileName, section) {
    setObjectName("SendHistory");
    edit.installEventFilter(this);
  }
  SendHistory& History() { return history_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
    std::string text;
    const bool moved =
        key == Qt::Key_Up ? history_.Older(edit_.text().toStdString(), text) : history_.Newer(text);
    if (moved) edit_.setText(QString::fromStdString(text));
    // The key is consumed even when there was nothing to step to, so the edit itself never handles
    // Up or Down.
    return true;
  }

 private:
  QLineEdit& edit_;
  SendHistory history_;
};

}  // namespace

SendHistory::SendHistory(std::string iniFileName, std::string section)
    : iniFileName_(std::move(iniFileName)), section_(std::move(section)) {
  TIniFile ini(iniFileName_);
  for (int i = 1; i <= kMaxTexts; ++i) {
    const std::string value = ini.ReadString(section_, std::to_string(i), "");
    // The first absent or empty key ends the list: with keys 1, 2 and 4 stored, only two texts are
    // loaded.
    if (value.empty()) break;
    texts_.push_back(StoredText(value));
  }
}

void SendHistory::Add(const std::string& text) {
  // Reset before the early return, so that sending the newest text again also ends the stepping.
  at_ = -1;
  if (text.empty() || (!texts_.empty() && texts_.front() == text)) return;
  texts_.erase(std::remove(texts_.begin(), texts_.end(), text), texts_.end());
  texts_.insert(texts_.begin(), text);
  if (texts_.size() > std::size_t(kMaxTexts)) texts_.resize(kMaxTexts);
  Store();
}

bool SendHistory::Older(const std::string& typed, std::string& text) {
  if (at_ + 1 >= int(texts_.size())) return false;
  // Saved only on leaving the typed text; on later steps the edit holds a history text, which must
  // not replace it.
  if (at_ == -1) typed_ = typed;
  text = texts_[++at_];
  return true;
}

bool SendHistory::Newer(std::string& text) {
  if (at_ < 0) return false;
  --at_;
  text = at_ < 0 ? typed_ : texts_[at_];
  return true;
}

void SendHistory::Store() const {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < int(texts_.size()); ++i)
    entries.emplace_back(std::to_string(i + 1), Quoted(texts_[i]));
  TIniFile(iniFileName_).WriteStrings(section_, entries);
}

void AttachSendHistory(QLineEdit& edit, const std::string& iniFileName,
                       const std::string& section) {
  new HistoryKeys(edit, iniFileName, section);
}

void RememberSent(QLineEdit& edit) {
  // Only HistoryKeys bear this name.
  if (auto* keys = edit.findChild<QObject*>("SendHistory", Qt::FindDirectChildrenOnly))
    static_cast<HistoryKeys*>(keys)->History().Add(edit.text().toStdString());
}
