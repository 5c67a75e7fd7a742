#include "views/textlines.h"

#include <algorithm>
#include <optional>

namespace {

// The offsets where frames start, from a given offset on, in order; none
// without frames.
class FrameStarts {
 public:
  FrameStarts(const ReceivedBytes& bytes, bool frames, size_t from) {
    const FrameIndex& index = bytes.Frames();
    if (!frames || from >= index.Bytes()) return;
    reader_.emplace(index, index.FrameOf(from));
    Advance();
    if (next_ < from) Advance();
  }
  size_t Next() const { return next_; }
  void Advance() {
    Frame frame;
    next_ = reader_ && reader_->Next(frame) ? frame.offset : SIZE_MAX;
  }

 private:
  std::optional<FrameIndex::Reader> reader_;
  size_t next_ = SIZE_MAX;
};

bool IsContinuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Continuation bytes a UTF-8 lead byte announces; 0 for any other byte.
int ContinuationsAfter(char byte) {
  const auto b = static_cast<unsigned char>(byte);
  return b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
}

}  // namespace

bool TextLineIndex::Scanner::Step(char byte, size_t offset, size_t& start) {
  if (byte == '\n' && afterCR) {
    // The LF of a CR LF: the line the CR began starts after it.
    afterCR = false;
    start = offset + 1;
    return false;
  }
  afterCR = byte == '\r';
  // Only the continuation of a character begun just before keeps a full line
  // open: a run of stray continuation bytes wraps like any other bytes.
  const bool continues = utf8 && wanted > 0 && IsContinuation(byte);
  wanted = continues ? wanted - 1 : utf8 ? ContinuationsAfter(byte) : 0;
  if (byte == '\r' || byte == '\n') {
    column = 0;
    start = offset + 1;
    return true;
  }
  if (column >= kWrapColumn && !continues) {
    column = 1;
    start = offset;
    return true;
  }
  ++column;
  return false;
}

bool TextLineIndex::Scanner::FrameStart() {
  afterCR = false;
  wanted = 0;
  if (column == 0) return false;  // a line has just started
  column = 0;
  return true;
}

void TextLineIndex::SetOptions(Options options) {
  if (options == options_) return;
  Clear();
  options_ = options;
}

void TextLineIndex::Clear() {
  const Options options = options_;
  *this = TextLineIndex();
  options_ = options;
}

void TextLineIndex::StartLine(size_t start) {
  ++breaks_;
  lastLineStart_ = start;
  const Checkpoint last = checkpoints_.empty() ? origin_ : checkpoints_.back();
  if (breaks_ - last.line >= kCheckpointLines && start - last.offset >= kCheckpointBytes)
    checkpoints_.push_back({breaks_, start});
}

void TextLineIndex::RestartAt(size_t offset) {
  if (scanned_ > 0) ++breaks_;
  scanner_ = Scanner{};
  checkpoints_.clear();
  origin_ = {breaks_, offset};
  lastLineStart_ = scanned_ = offset;
}

void TextLineIndex::ForgetBefore(size_t offset) {
  if (origin_.offset >= offset) return;
  while (!checkpoints_.empty() && checkpoints_.front().offset < offset)
    checkpoints_.pop_front();
  if (!checkpoints_.empty())
    origin_ = checkpoints_.front();
  else  // no line starts after offset but maybe the newest
    origin_ = {breaks_, std::max(lastLineStart_, offset)};
}

void TextLineIndex::Update(const ReceivedBytes& bytes, std::stop_token stop) {
  if (bytes.Size() < scanned_) Clear();  // the bytes were cleared
  if (scanned_ < bytes.Begin()) RestartAt(bytes.Begin());
  scanner_.utf8 = options_.utf8;
  const size_t end = bytes.Size();
  FrameStarts frames(bytes, options_.frames, scanned_);
  for (; scanned_ < end; ++scanned_) {
    if (scanned_ % (size_t{1} << 20) == 0 && stop.stop_requested()) return;
    if (scanned_ == frames.Next()) {
      frames.Advance();
      longest_ = std::max(longest_, scanner_.column);  // the row the frame ends
      if (scanner_.FrameStart()) StartLine(scanned_);
    }
    size_t start = 0;
    const bool wasAfterCR = scanner_.afterCR;
    const size_t column = scanner_.column;
    if (scanner_.Step(bytes.At(scanned_), scanned_, start)) {
      longest_ = std::max(longest_, column);
      StartLine(start);
    } else if (wasAfterCR && !scanner_.afterCR && start == scanned_ + 1) {
      // CR LF: move the start of the line the CR began past the LF.
      lastLineStart_ = start;
      if (!checkpoints_.empty() && checkpoints_.back().line == breaks_)
        checkpoints_.back().offset = start;
      if (origin_.line == breaks_) origin_.offset = start;
    }
  }
  longest_ = std::max(longest_, scanner_.column);
  ForgetBefore(bytes.Begin());
}

size_t TextLineIndex::LineStart(const ReceivedBytes& bytes, size_t line) const {
  if (line >= LineCount()) return bytes.Size();
  if (line <= origin_.line) return origin_.offset;
  if (line == breaks_) return lastLineStart_;
  // The last checkpoint at or before the line.
  const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), line,
                                      [](size_t l, const Checkpoint& c) { return l < c.line; });
  const Checkpoint from = after == checkpoints_.begin() ? origin_ : *(after - 1);
  size_t offset = from.offset;
  size_t current = from.line;
  Scanner scan{options_.utf8};
  FrameStarts frames(bytes, options_.frames, offset);
  for (size_t at = offset; current < line && at < bytes.Size(); ++at) {
    if (at == frames.Next()) {
      frames.Advance();
      if (scan.FrameStart()) {
        offset = at;
        if (++current == line) break;
      }
    }
    size_t start = 0;
    if (scan.Step(bytes.At(at), at, start)) {
      ++current;
      offset = start;
    }
  }
  // Skip the LF of a CR LF that ended the line before (unless a frame starts
  // with it).
  if (offset > bytes.Begin() && offset < bytes.Size() && bytes.At(offset - 1) == '\r' &&
      bytes.At(offset) == '\n' && FrameStarts(bytes, options_.frames, offset).Next() != offset)
    ++offset;
  return offset;
}

TextLineIndex::Range TextLineIndex::Line(const ReceivedBytes& bytes, size_t line) const {
  Range range;
  range.begin = LineStart(bytes, line);
  range.end = range.next = bytes.Size();
  Scanner scan{options_.utf8};
  FrameStarts frames(bytes, options_.frames, range.begin + 1);
  for (size_t at = range.begin; at < bytes.Size(); ++at) {
    if (at == frames.Next()) {
      range.end = range.next = at;
      break;
    }
    const char byte = bytes.At(at);
    size_t start = 0;
    if (scan.Step(byte, at, start)) {
      range.end = at;
      range.next = start;
      if (byte == '\r' && start < bytes.Size() && bytes.At(start) == '\n' && frames.Next() != start)
        ++range.next;
      break;
    }
  }
  return range;
}

std::string TextLineIndex::LineText(const ReceivedBytes& bytes, size_t line) const {
  const Range range = Line(bytes, line);
  return bytes.Copy(range.begin, range.end - range.begin);
}
