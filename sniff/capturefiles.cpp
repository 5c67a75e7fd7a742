/*
 * Spreads a stream of pcapng blocks over one file, a numbered series or an open FIFO. Begin or
 * BeginFifo has to open file_ first; Write then cuts its input at block borders and calls Next
 * once the current file is full. Next closes that file, creates the following number and trims the
 * list of kept ones. A failure in Write stays in error_, so later calls write nothing and return
 * false.
 */
#include "sniff/capturefiles.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// The path without its ".pcapng" (or ".pcap") ending, and that ending.
std::pair<std::string, std::string> SplitEnding(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0)
    return {path, ""};
  return {path.substr(0, dot), path.substr(dot)};
}

// The highest number of a numbered file of path already in its folder.
unsigned HighestNumber(const std::string& path) {
  const auto [stem, ending] = SplitEnding(path);
  const std::filesystem::path stemPath(stem);
  const std::string prefix = stemPath.filename().string() + "-";
  std::filesystem::path folder = stemPath.parent_path();
  if (folder.empty()) folder = ".";
  unsigned highest = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // The length test comes first, so both substr calls stay within the name: "bus-00007.pcapng"
    // is 4 + 5 + 7 = 16 characters.
    if (name.size() != prefix.size() + 5 + ending.size() || name.rfind(prefix, 0) != 0 ||
        name.substr(prefix.size() + 5) != ending)
      continue;
    const std::string digits = name.substr(prefix.size(), 5);
    if (digits.find_first_not_of("0123456789") == std::string::npos)
      highest = std::max(highest, unsigned(std::stoul(digits)));
  }
  return highest;
}

}  // namespace

std::string NumberedCapturePath(const std::string& path, unsigned number) {
  const auto [stem, ending] = SplitEnding(path);
  char digits[16];
  std::snprintf(digits, sizeof digits, "-%05u", number);
  return stem + digits + ending;
}

bool CaptureFiles::Begin(std::string& error) {
  if (settings_.rotateBytes == 0) return file_.Create(settings_.path, settings_.interfaces, error);
  // Next counts up before use: with 00007 as the highest, the first file made is 00008.
  number_ = HighestNumber(settings_.path);
  return Next(error);
}

bool CaptureFiles::BeginFifo(int fd, const std::string& name, std::string& error) {
  return file_.Begin(fd, name, settings_.interfaces, error);
}

bool CaptureFiles::Next(std::string& error) {
  file_.Close();
  const std::string path = NumberedCapturePath(settings_.path, ++number_);
  if (!file_.Create(path, settings_.interfaces, error)) return false;
  kept_.push_back(path);
  // kept_ holds only files made by this object, so those of earlier runs are not deleted.
  while (settings_.keep > 0 && kept_.size() > settings_.keep) {
    ::unlink(kept_.front().c_str());
    kept_.pop_front();
  }
  return true;
}

bool CaptureFiles::Write(std::string_view blocks) {
  while (error_.empty() && !blocks.empty()) {
    if (settings_.rotateBytes > 0 && file_.Size() >= settings_.rotateBytes && !Next(error_))
      return false;
    // Whole blocks up to the rotation size go into this file; at least one.
    size_t take = blocks.size();
    if (settings_.rotateBytes > 0) {
      // With a limit of 1000 and 900 written, room is 100: of three 60-byte blocks two go here,
      // ending the file at 1020, and the third opens the next one.
      const std::uint64_t room = settings_.rotateBytes - file_.Size();
      take = 0;
      do {
        // A pcapng block has its total length in bytes 4 to 7, and 12 is the smallest possible;
        // with fewer than 8 bytes left length stays 0, which counts as no block.
        std::uint32_t length = 0;
        if (blocks.size() - take >= 8)
          std::memcpy(&length, blocks.data() + take + 4, sizeof length);
        // Not a block of ours: the rest goes as it is.
        if (length < 12 || length > blocks.size() - take)
          length = std::uint32_t(blocks.size() - take);
        take += length;
      } while (take < blocks.size() && take < room);
    }
    if (!file_.Write(blocks.substr(0, take))) error_ = file_.Error();
    blocks.remove_prefix(take);
  }
  return error_.empty();
}
