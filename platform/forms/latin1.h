#pragma once
// Byte texts shown in Qt: one byte a character, Latin-1.

#include <QString>
#include <string>

inline QString ToQString(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}
// Characters beyond Latin-1 become '?'.
inline std::string FromQString(const QString& text) {
  return text.toLatin1().toStdString();
}
