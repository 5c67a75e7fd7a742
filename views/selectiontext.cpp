#include "views/selectiontext.h"

#include <algorithm>
#include <optional>

#include "hextext/hextext.h"
#include "received/framestamp.h"

namespace {

constexpr size_t kPiece = size_t{1} << 20;

// Calls startFrame(frame) where a frame starts inside [begin, end) (with
// frames on), and piece(offset, count, lastOfFrame) for the bytes between,
// in pieces of at most kPiece; piece gives how many bytes it took. Stops
// between pieces once `stop` is requested.
template <class StartFrame, class Piece>
void Walk(const ReceivedBytes& bytes, size_t begin, size_t end, bool frames,
          const std::stop_token& stop, StartFrame startFrame, Piece piece) {
  end = std::min(end, bytes.Size());
  if (begin >= end) return;
  std::optional<FrameIndex::Reader> reader;
  Frame frame;
  size_t frameEnd = end;
  if (frames && bytes.Frames().Count() > 0) {
    reader.emplace(bytes.Frames(), bytes.Frames().FrameOf(begin));
    reader->Next(frame);
    if (frame.offset == begin) startFrame(frame);
    frameEnd = std::min(end, frame.offset + frame.size);
  }
  for (size_t at = begin; at < end && !stop.stop_requested();) {
    if (at == frameEnd && reader && reader->Next(frame)) {
      startFrame(frame);
      frameEnd = std::min(end, frame.offset + frame.size);
    }
    const size_t count = std::min(kPiece, frameEnd - at);
    at += piece(at, count, at + count == frameEnd);
  }
}

size_t Span(const ReceivedBytes& bytes, size_t begin, size_t end) {
  end = std::min(end, bytes.Size());
  return end > begin ? end - begin : 0;
}

// Room for the line breaks and stamps of the frames in [begin, end).
size_t StampRoom(const ReceivedBytes& bytes, size_t begin, size_t end,
                 const ViewSettings& settings) {
  const FrameIndex& frames = bytes.Frames();
  if (!settings.frames || Span(bytes, begin, end) == 0 || frames.Count() == 0) return 0;
  const size_t count = frames.FrameOf(std::min(end, bytes.Size()) - 1) - frames.FrameOf(begin) + 1;
  return count * (1 + (settings.ShowsStamps() ? FrameStampText(Frame{}).size() : 0));
}

void AppendStamp(QByteArray& out, const Frame& frame) {
  const std::string stamp = FrameStampText(frame);
  out.append(stamp.data(), qsizetype(stamp.size()));
}

}  // namespace

QByteArray HexSelectionText(const ReceivedBytes& bytes, size_t begin, size_t end,
                            const ViewSettings& settings, std::stop_token stop) {
  QByteArray out;
  out.reserve(qsizetype(3 * Span(bytes, begin, end) + StampRoom(bytes, begin, end, settings)));
  Walk(
      bytes, begin, end, settings.frames, stop,
      [&](const Frame& frame) {
        if (!out.isEmpty()) out += '\n';
        if (settings.ShowsStamps()) AppendStamp(out, frame);
      },
      [&](size_t at, size_t count, bool) {
        bytes.ForEachPiece(at, count, [&](std::string_view piece) { AppendHexDump(out, piece); });
        return count;
      });
  return out;
}

QByteArray TextSelectionText(const ReceivedBytes& bytes, size_t begin, size_t end,
                             const ViewSettings& settings, std::stop_token stop) {
  QByteArray out;
  out.reserve(qsizetype(Span(bytes, begin, end) + StampRoom(bytes, begin, end, settings)));
  Walk(
      bytes, begin, end, settings.frames, stop,
      [&](const Frame& frame) {
        if (!out.isEmpty() && out.back() != '\n' && out.back() != '\r') out += '\n';
        if (settings.ShowsStamps()) AppendStamp(out, frame);
      },
      [&](size_t at, size_t count, bool lastOfFrame) {
        // A character cut by the piece's end is taken whole with the next piece.
        const size_t taken =
            AppendAsUtf8(out, bytes.Copy(at, count), settings.encoding, !lastOfFrame);
        return taken == 0 ? count : taken;
      });
  return out;
}
