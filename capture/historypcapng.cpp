/*
 * Turns bytes already held in memory into a pcapng file, in two steps. TakeHistoryForPcapng
 * gathers a snapshot of the bytes, the decoder's notes and the interface into one value.
 * WriteHistoryPcapng works from that value alone: it walks the frames in index order, cuts each
 * into pieces and collects their packet blocks in memory before handing them to a PcapngFile. The
 * file grows under a temporary name and gets its final one by rename, after the last write has
 * succeeded.
 */
#include "capture/historypcapng.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/capturewriter.h"

namespace {

constexpr size_t kWriteBytes = 1u << 20;

}  // namespace

HistoryForPcapng TakeHistoryForPcapng(const ReceivedBytes& bytes, const RtuMonitor* monitor,
                                      PcapngInterface interface) {
  HistoryForPcapng history{bytes.Snapshot(), {}, monitor != nullptr, std::move(interface)};
  if (monitor) {
    // The range comes from the snapshot, not from the live bytes, so the notes line up with the
    // frames WriteHistoryPcapng walks later.
    const FrameIndex& frames = history.bytes.Frames();
    history.notes.reserve(frames.Count() - frames.First());
    for (size_t i = frames.First(); i < frames.Count(); ++i)
      history.notes.push_back(monitor->NoteOf(i));
  }
  return history;
}

long long WriteHistoryPcapng(const HistoryForPcapng& history, const std::string& path,
                             std::string& error) {
  const std::string part = path + ".part";
  ::unlink(part.c_str());
  PcapngFile file;
  if (!file.Create(part, {history.interface}, error)) return -1;
  const ReceivedBytes& bytes = history.bytes;
  const FrameIndex& frames = bytes.Frames();
  FrameIndex::Reader reader(frames, frames.First());
  std::string blocks;
  long long packets = 0;
  Frame frame;
  for (size_t index = frames.First(); reader.Next(frame); ++index) {
    // Bytes dropped past the history limit before this frame's first are gone.
    const size_t begin = std::max(frame.offset, bytes.Begin());
    // A frame whose bytes are all gone ends up with begin >= end and gets no packet.
    const size_t end = std::min(frame.offset + frame.size, bytes.Size());
    const bool echo = begin < end && bytes.AnyOwnEcho(begin, end);
    const RtuNote note = index - frames.First() < history.notes.size()
                             ? history.notes[index - frames.First()]
                             : RtuNote{};
    // A frame of 10000 bytes becomes packets of 4096, 4096 and 1808 bytes.
    for (size_t at = begin; at < end; at += CaptureWriter::kLogLineBytes) {
      const std::string piece = bytes.Copy(at, std::min(CaptureWriter::kLogLineBytes, end - at));
      // Also true for the first piece of a frame that lost its start: with offset 100, size 20 and
      // Begin() 110, the piece at 110 counts as continued, so it is neither decoded nor flagged.
      const bool continued = at != frame.offset;
      const bool whole = !continued && piece.size() == frame.size;
      const std::string decoded = history.modbus && whole ? RtuLineOf(piece, note) : "";
      const uint16_t flags = whole ? note.flags : 0;
      const std::string comment =
          PcapngComment(continued, echo ? EchoMark::Same : EchoMark::None, decoded);
      AppendPcapngPacket(blocks,
                         {.bytes = piece,
                          .monotonic = frame.monotonic,
                          .wall = frame.wall,
                          .outbound = echo,
                          .crcBad = (flags & kRtuCrcBad) != 0,
                          .timingFlag = (flags & (kRtuGapInside | kRtuTooClose)) != 0,
                          .comment = comment,
                          .dissector = history.modbus ? kDissectorModbusRtu : kDissectorData});
      ++packets;
    }
    if (blocks.size() >= kWriteBytes) {
      if (!file.Write(blocks)) break;
      blocks.clear();
    }
  }
  // Writes the remainder below kWriteBytes; after a failed write in the loop it is skipped and the
  // error is reported below.
  if (file.Error().empty()) file.Write(blocks);
  if (!file.Error().empty()) {
    error = file.Error();
    file.Close();
    ::unlink(part.c_str());
    return -1;
  }
  file.Close();
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    error = "rename " + part + " to " + path + ": " + std::strerror(errno);
    ::unlink(part.c_str());
    return -1;
  }
  return packets;
}
