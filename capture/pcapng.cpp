/*
 * Builds pcapng blocks as strings and writes them to a file or FIFO. Each block is opened by
 * BeginBlock, filled with fields and options, and closed by EndBlock, which goes back to fill in
 * the length. PcapngFile puts the section header and the interface blocks first, then takes blocks
 * the caller has made with AppendPcapngPacket. The first write error sticks: later writes are
 * refused until the object begins a new file.
 */
#include "capture/pcapng.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr std::uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr std::uint32_t kInterfaceDescription = 1;
constexpr std::uint32_t kEnhancedPacket = 6;
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;

constexpr std::uint16_t kOptEnd = 0;
constexpr std::uint16_t kOptComment = 1;
constexpr std::uint16_t kShbUserApplication = 4;
constexpr std::uint16_t kIfName = 2;
constexpr std::uint16_t kIfDescription = 3;
constexpr std::uint16_t kIfTsresol = 9;
constexpr std::uint16_t kEpbFlags = 2;

// Exported-PDU tags: type and length big-endian, the value padded to four bytes.
constexpr std::uint16_t kExportedPduEnd = 0;
constexpr std::uint16_t kExportedPduDissectorName = 12;

// pcapng's own numbers are in the writer's byte order, told by the byte-order magic.
void Put16(std::string& out, std::uint16_t value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
void Put32(std::string& out, std::uint32_t value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
void PutBig16(std::string& out, std::uint16_t value) {
  out += char(value >> 8);
  out += char(value & 0xFF);
}
// Pads by the size of the whole string, not of the last value: 13 bytes get three zeros, 16 get
// none. This works only while each block starts at a multiple of four, so out must be empty or
// hold whole blocks.
void Pad(std::string& out) {
  out.append((4 - out.size() % 4) % 4, '\0');
}
size_t Padded(size_t size) {
  return (size + 3) & ~size_t{3};
}

void PutOption(std::string& out, std::uint16_t code, std::string_view value) {
  // An option's length is 16 bits; a longer value is cut at a UTF-8 character's start.
  if (value.size() > 0xFFF0) {
    size_t cut = 0xFFF0;
    // value[cut] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut
    // would split a character, so it moves back.
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
      --cut;
    value = value.substr(0, cut);
  }
  Put16(out, code);
  // The stored length leaves out the padding; a reader rounds it up itself to find the next
  // option.
  Put16(out, static_cast<std::uint16_t>(value.size()));
  out.append(value);
  Pad(out);
}

// Starts a block of `type` at out's end; EndBlock fills in its length.
size_t BeginBlock(std::string& out, std::uint32_t type) {
  const size_t start = out.size();
  Put32(out, type);
  Put32(out, 0);
  return start;
}
void EndBlock(std::string& out, size_t start) {
  // The 4 added is the trailing length, not yet written. A section header with a six-letter
  // application name has 40 bytes here, so 44 is stored at both ends of the block.
  const auto length = static_cast<std::uint32_t>(out.size() - start + 4);
  std::memcpy(out.data() + start + 4, &length, sizeof length);
  Put32(out, length);
}

std::uint32_t FlagsOf(const PcapngFrame& frame) {
  // One direction bit is set in every case and the error bits are added to it: an outbound frame
  // with a bad CRC gives 0x01000002.
  std::uint32_t flags = frame.outbound ? kPcapngOutbound : kPcapngInbound;
  if (frame.crcBad) flags |= kPcapngCrcError;
  if (frame.timingFlag) flags |= kPcapngWrongGap;
  return flags;
}

}  // namespace

std::string PcapngComment(bool continuation, EchoMark echo, std::string_view decoded) {
  std::string comment;
  const auto add = [&comment](std::string_view part) {
    if (!comment.empty()) comment += " · ";
    comment += part;
  };
  if (continuation) add("continued");
  if (echo != EchoMark::None) add(echo == EchoMark::Same ? "echo" : "echo!");
  if (!decoded.empty()) add(decoded);
  return comment;
}

std::string PcapngSectionHeader(std::string_view application) {
  std::string out;
  const size_t start = BeginBlock(out, kSectionHeader);
  Put32(out, kByteOrderMagic);
  Put16(out, 1);  // version 1.0
  Put16(out, 0);
  // A length of -1 means not specified, so packets can be appended without going back to correct
  // the header.
  const std::int64_t unknownLength = -1;
  out.append(reinterpret_cast<const char*>(&unknownLength), sizeof unknownLength);
  PutOption(out, kShbUserApplication, application);
  PutOption(out, kOptEnd, {});
  EndBlock(out, start);
  return out;
}

std::string PcapngInterfaceBlock(const PcapngInterface& interface) {
  std::string out;
  const size_t start = BeginBlock(out, kInterfaceDescription);
  Put16(out, kLinkTypeUpperPdu);
  Put16(out, 0);
  Put32(out, 0);  // no snapshot length: every byte is kept
  PutOption(out, kIfName, interface.name);
  if (!interface.description.empty()) PutOption(out, kIfDescription, interface.description);
  PutOption(out, kIfTsresol, std::string_view("\x09", 1));  // nanoseconds
  PutOption(out, kOptEnd, {});
  EndBlock(out, start);
  return out;
}

void AppendPcapngPacket(std::string& out, const PcapngFrame& frame) {
  // The tag's length field has 16 bits; 0xFF00 is a multiple of four, so the padded length still
  // fits.
  const std::string_view dissector = frame.dissector.substr(0, 0xFF00);
  // Tag header, padded name and end tag: "mbrtu" takes 4 + 8 + 4 = 16 bytes, "data" 4 + 4 + 4 =
  // 12.
  const size_t tagsSize = 4 + Padded(dissector.size()) + 4;
  out.reserve(out.size() + 28 + tagsSize + Padded(frame.bytes.size()) + 16 +
              Padded(frame.comment.size()) + 8);
  const size_t start = BeginBlock(out, kEnhancedPacket);
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(frame.wall.time_since_epoch()).count();
  const auto stamp = static_cast<std::uint64_t>(ns);
  Put32(out, frame.interfaceId);
  // The format wants the high half of the stamp first, whatever the byte order of the machine.
  Put32(out, static_cast<std::uint32_t>(stamp >> 32));
  Put32(out, static_cast<std::uint32_t>(stamp));
  // The tags count as packet data, the padding after the bytes does not: 8 bytes under "mbrtu"
  // give 16 + 8 = 24.
  const auto length = static_cast<std::uint32_t>(tagsSize + frame.bytes.size());
  Put32(out, length);  // captured
  Put32(out, length);  // on the wire
  PutBig16(out, kExportedPduDissectorName);
  // Here the padded length is stored, unlike in PutOption, so the zeros belong to the tag's value.
  PutBig16(out, static_cast<std::uint16_t>(Padded(dissector.size())));
  out.append(dissector);
  Pad(out);
  PutBig16(out, kExportedPduEnd);
  PutBig16(out, 0);
  out.append(frame.bytes);
  Pad(out);
  if (!frame.comment.empty()) PutOption(out, kOptComment, frame.comment);
  const std::uint32_t flags = FlagsOf(frame);
  PutOption(out, kEpbFlags, std::string_view(reinterpret_cast<const char*>(&flags), sizeof flags));
  PutOption(out, kOptEnd, {});
  EndBlock(out, start);
}

PcapngFile::~PcapngFile() {
  Close();
}

bool PcapngFile::Create(const std::string& path, const std::vector<PcapngInterface>& interfaces,
                        std::string& error) {
  Close();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int openError = errno;
    error = "create " + path + ": " + std::strerror(openError);
    // Building the message may change errno, and a caller can tell a taken name from other
    // failures by EEXIST.
    errno = openError;
    return false;
  }
  if (Begin(fd, path, interfaces, error)) return true;
  ::unlink(path.c_str());
  return false;
}

bool PcapngFile::Begin(int fd, const std::string& name,
                       const std::vector<PcapngInterface>& interfaces, std::string& error) {
  Close();
  // From here the descriptor belongs to this object, on failure too: a header that cannot be
  // written closes it.
  fd_ = fd;
  path_ = name;
  size_ = 0;
  error_.clear();
  errorCode_ = 0;
  std::string header = PcapngSectionHeader("varvik");
  for (const PcapngInterface& interface : interfaces)
    header += PcapngInterfaceBlock(interface);
  if (Write(header)) return true;
  error = error_;
  Close();
  return false;
}

bool PcapngFile::Write(std::string_view blocks) {
  if (fd_ < 0 || !error_.empty()) return false;
  std::string_view rest = blocks;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk instead of looping
      // forever.
      errorCode_ = n < 0 ? errno : ENOSPC;
      error_ = "write " + path_ + ": " + std::strerror(errorCode_);
      // A regular file keeps only whole blocks; a FIFO's reader has what it has.
      struct stat st {};
      // size_ still marks the end of the last complete Write. If it is 1000 and 300 bytes of a
      // 500-byte write got through, the file is cut back to 1000.
      if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
        if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0)
          error_ += " (and could not cut it back)";
      return false;
    }
    rest.remove_prefix(size_t(n));
  }
  size_ += blocks.size();
  return true;
}

// Can be called repeatedly. Path, size and error stay readable afterwards, which
// WriteHistoryPcapng and Begin's callers can rely on.
void PcapngFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
