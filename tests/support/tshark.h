#pragma once
// Debian's tshark reading a capture: the fields of every packet, one row a
// packet, as Wireshark's own reader sees them.

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <string>
#include <vector>

struct TsharkRead {
  bool ok = false;
  std::string errors;
  std::vector<std::vector<std::string>> rows;  // a row per packet, a column per field
};

// `tshark -r file -T fields -e <field>...` with the further options given.
inline TsharkRead TsharkFields(const std::string& file, const std::vector<std::string>& fields,
                               const QStringList& options = {}) {
  QStringList arguments{"-r", QString::fromStdString(file),
                        "-T", "fields",
                        "-E", "separator=\t",
                        "-E", "occurrence=a",
                        "-E", "aggregator=,"};
  for (const std::string& field : fields)
    arguments << "-e" << QString::fromStdString(field);
  arguments << options;
  QProcess tshark;
  tshark.start("tshark", arguments);
  TsharkRead read;
  if (!tshark.waitForFinished(60000)) {
    read.errors = "tshark did not finish";
    tshark.kill();
    tshark.waitForFinished();
    return read;
  }
  read.ok = tshark.exitStatus() == QProcess::NormalExit && tshark.exitCode() == 0;
  read.errors = tshark.readAllStandardError().toStdString();
  const QString out = QString::fromUtf8(tshark.readAllStandardOutput());
  for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
    std::vector<std::string> row;
    for (const QString& column : line.split('\t'))
      row.push_back(column.toStdString());
    row.resize(fields.size());
    read.rows.push_back(row);
  }
  return read;
}
