#pragma once
// Frames as pcapng for Wireshark: a section header, one interface per port
// (link type 252, upper-layer PDUs, nanosecond stamps), and one enhanced
// packet per frame whose data begin with the exported-PDU tags that name the
// dissector ("mbrtu", "data"), so that Wireshark decodes with no setting.
// Flags carry the direction and the CRC and inter-frame-gap error bits; the
// comment holds the decoded line. Blocks are made whole in memory; a file
// gets them whole, so that a reader can open it while it is written.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "received/arrival.h"

inline constexpr std::uint16_t kLinkTypeUpperPdu = 252;
// The dissectors a packet names.
inline constexpr std::string_view kDissectorModbusRtu = "mbrtu";
inline constexpr std::string_view kDissectorData = "data";

struct PcapngInterface {
  std::string name;         // "port3"
  std::string description;  // the device
};

// One frame as a caller knows it; any caller can fill it.
struct PcapngFrame {
  std::string_view bytes{};
  // The first byte's arrival; the wall clock is the packet's timestamp.
  std::chrono::steady_clock::time_point monotonic{};
  std::chrono::system_clock::time_point wall{};
  std::uint32_t interfaceId = 0;  // in the order the interfaces were written
  bool outbound = false;          // the link's own send or its echo
  bool crcBad = false;
  bool timingFlag = false;     // gap inside the frame, or too close to the one before
  std::string_view comment{};  // the decoded line; none when empty
  std::string_view dissector = kDissectorData;
};

// The packet flags' bits (epb_flags).
inline constexpr std::uint32_t kPcapngInbound = 1;
inline constexpr std::uint32_t kPcapngOutbound = 2;
inline constexpr std::uint32_t kPcapngCrcError = 1u << 24;
inline constexpr std::uint32_t kPcapngWrongGap = 1u << 27;

// A packet's comment: "continued" for a long frame's later packets, "echo"
// or "echo!" for the link's own echo, and the decoded line, joined by " · ".
std::string PcapngComment(bool continuation, EchoMark echo, std::string_view decoded);

// The section header block, naming `application` as the writer.
std::string PcapngSectionHeader(std::string_view application);
std::string PcapngInterfaceBlock(const PcapngInterface& interface);
// Appends the enhanced packet block of `frame` to out.
void AppendPcapngPacket(std::string& out, const PcapngFrame& frame);

// A pcapng file or FIFO: the header and interfaces first, then whole blocks.
// A write that fails takes back what it wrote of a regular file, so the file
// ends with a whole block; after a failure nothing more is written.
class PcapngFile {
 public:
  PcapngFile() = default;
  ~PcapngFile();  // Close
  PcapngFile(const PcapngFile&) = delete;
  PcapngFile& operator=(const PcapngFile&) = delete;

  // Creates path, never replacing a file, and writes the section header and
  // interfaces. False with the system's words in error.
  bool Create(const std::string& path, const std::vector<PcapngInterface>& interfaces,
              std::string& error);
  // The same on an open descriptor (a FIFO), which it then owns.
  bool Begin(int fd, const std::string& name, const std::vector<PcapngInterface>& interfaces,
             std::string& error);
  // Writes whole blocks (AppendPcapngPacket's); false after a failure.
  bool Write(std::string_view blocks);
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  // Bytes written so far, header included.
  std::uint64_t Size() const { return size_; }
  // The first failure, in the system's words; empty while none.
  const std::string& Error() const { return error_; }
  // The system's error number of that failure; 0 while none.
  int ErrorCode() const { return errorCode_; }

 private:
  int fd_ = -1;
  int errorCode_ = 0;
  std::string path_;
  std::uint64_t size_ = 0;
  std::string error_;
};
