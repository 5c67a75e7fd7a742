/*
 * Converts file names between Qt strings and file system bytes; text for messages goes through
 * QString on its way to Latin-1.
 */
#include "platform/forms/filename.h"

#include <QFile>

#include "platform/forms/latin1.h"

std::string FileNameFromQString(const QString& name) {
  return QFile::encodeName(name).toStdString();
}

QString FileNameToQString(const std::string& name) {
  return QFile::decodeName(QByteArray(name.data(), qsizetype(name.size())));
}

std::string FileNameAsText(const std::string& name) {
  return FromQString(FileNameToQString(name));
}
