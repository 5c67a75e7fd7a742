#pragma once
// Where a headless recording goes: one pcapng file, a numbered series of
// them (a new file once one has reached the rotation size, the oldest
// deleted beyond a count), or Wireshark's FIFO. Every file begins with the
// section header and the interfaces and holds whole blocks only.

#include <cerrno>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "capture/pcapng.h"

struct CaptureFilesSettings {
  std::string path;               // "bus.pcapng"; numbered "bus-00001.pcapng" when rotating
  std::uint64_t rotateBytes = 0;  // 0: one file
  unsigned keep = 0;              // 0: keep every file
  std::vector<PcapngInterface> interfaces;
};

// "bus-00007.pcapng" for path "dir/bus.pcapng" and number 7 ("dir/bus-00007.pcapng").
std::string NumberedCapturePath(const std::string& path, unsigned number);

class CaptureFiles {
 public:
  explicit CaptureFiles(CaptureFilesSettings settings) : settings_(std::move(settings)) {}

  // Creates the first file, never replacing one (numbered files go on from
  // the highest number already there); false with the reason in error.
  bool Begin(std::string& error);
  // Writes to an open FIFO instead.
  bool BeginFifo(int fd, const std::string& name, std::string& error);
  // Writes whole blocks; starts the next file at the block that reaches the
  // rotation size. False with the reason in Error().
  bool Write(std::string_view blocks);
  void Close() { file_.Close(); }

  const std::string& Error() const { return error_; }
  // Whether writing failed because nobody reads the FIFO any more.
  bool ReaderGone() const { return file_.ErrorCode() == EPIPE; }
  // The files made and still kept, oldest first.
  const std::deque<std::string>& Kept() const { return kept_; }

 private:
  bool Next(std::string& error);

  CaptureFilesSettings settings_;
  PcapngFile file_;
  unsigned number_ = 0;
  std::deque<std::string> kept_;
  std::string error_;
};
