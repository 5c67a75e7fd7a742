/*
 * Writes each burst as one text line to a stdio file; while no file is open, Burst and Flush do
 * nothing.
 */
#include "buslog.h"

#include <cerrno>
#include <cstring>

#include "hextext/hextext.h"

BusLog::~BusLog() {
  if (file_ != nullptr) std::fclose(file_);
}

bool BusLog::Open(const std::string& fileName, std::string& error) {
  file_ = std::fopen(fileName.c_str(), "w");
  if (file_ == nullptr) error = "--log: " + fileName + ": " + std::strerror(errno);
  return file_ != nullptr;
}

void BusLog::Burst(std::int64_t nowNs, std::string_view who, std::string_view bytes) {
  if (file_ == nullptr) return;
  line_ = std::to_string(nowNs / 1000);
  line_ += ' ';
  line_ += who;
  line_ += ' ';
  AppendHexDump(line_, bytes);
  // Overwrites the last character instead of appending one, so whatever AppendHexDump leaves at
  // the end is lost.
  line_.back() = '\n';
  std::fwrite(line_.data(), 1, line_.size(), file_);
}

void BusLog::Flush() {
  if (file_ != nullptr) std::fflush(file_);
}
