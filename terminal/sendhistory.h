#pragma once
// The last texts sent from an edit: Up and Down in the edit step through
// them, newest first. At most 20, kept in the INI file under a section of
// their own, keys 1 (newest) to 20, each text in double quotes so that its
// blanks survive. Texts are UTF-8, as the edit holds them; a stored text that
// is not valid UTF-8 was written as Latin-1 by an earlier version and is read
// so.

#include <string>
#include <vector>

class QLineEdit;

class SendHistory {
 public:
  static constexpr int kMaxTexts = 20;

  // The texts stored in section of iniFileName.
  SendHistory(std::string iniFileName, std::string section);

  const std::vector<std::string>& Texts() const { return texts_; }
  // text becomes the newest (an earlier equal one moves up; an empty one is
  // not kept); stored, in one write of the file, when that changes the list.
  // Stepping starts again from the text being typed.
  void Add(const std::string& text);
  // The next older text, with typed as the text being typed when stepping
  // starts; false at the oldest.
  bool Older(const std::string& typed, std::string& text);
  // The next newer text, the typed one after the newest; false when not stepping.
  bool Newer(std::string& text);

 private:
  void Store() const;

  std::string iniFileName_;
  std::string section_;
  std::vector<std::string> texts_;
  int at_ = -1;  // the text shown, -1: the one being typed
  std::string typed_;
};

// Gives edit a history in section of iniFileName, stepped with Up and Down.
void AttachSendHistory(QLineEdit& edit, const std::string& iniFileName, const std::string& section);
// Adds the edit's text to its history, if it has one.
void RememberSent(QLineEdit& edit);
