#include "app/textlines.h"

bool TextLineIndex::Scanner::Step(char byte, size_t offset, size_t& start) {
  if (byte == '\n' && afterCR) {
    // The LF of a CR LF: the line the CR began starts after it.
    afterCR = false;
    start = offset + 1;
    return false;
  }
  afterCR = byte == '\r';
  if (byte == '\r' || byte == '\n') {
    column = 0;
    start = offset + 1;
    return true;
  }
  if (column == kWrapColumn) {
    column = 1;
    start = offset;
    return true;
  }
  ++column;
  return false;
}

void TextLineIndex::Clear() {
  *this = TextLineIndex();
}

void TextLineIndex::StartLine(size_t start) {
  ++breaks_;
  lastLineStart_ = start;
  if (breaks_ % kCheckpointLines == 0) checkpoints_.push_back(start);
}

void TextLineIndex::Update(const ReceivedBytes& bytes) {
  if (bytes.Size() < scanned_) Clear();  // the bytes were cleared
  const size_t end = bytes.Size();
  for (; scanned_ < end; ++scanned_) {
    size_t start = 0;
    const bool wasAfterCR = scanner_.afterCR;
    if (scanner_.Step(bytes.At(scanned_), scanned_, start)) {
      StartLine(start);
    } else if (wasAfterCR && !scanner_.afterCR && start == scanned_ + 1) {
      // CR LF: move the start of the line the CR began past the LF.
      lastLineStart_ = start;
      if (breaks_ % kCheckpointLines == 0 && breaks_ > 0) checkpoints_.back() = start;
    }
  }
}

size_t TextLineIndex::LineStart(const ReceivedBytes& bytes, size_t line) const {
  if (line >= LineCount()) return bytes.Size();
  if (line == breaks_) return lastLineStart_;
  const size_t checkpoint = line / kCheckpointLines;
  size_t offset = checkpoint == 0 ? 0 : checkpoints_[checkpoint - 1];
  size_t current = checkpoint * kCheckpointLines;
  Scanner scan;
  for (size_t at = offset; current < line && at < bytes.Size(); ++at) {
    size_t start = 0;
    if (scan.Step(bytes.At(at), at, start)) {
      ++current;
      offset = start;
    }
  }
  // Skip the LF of a CR LF that ended the line before.
  if (offset > 0 && offset < bytes.Size() && bytes.At(offset - 1) == '\r' &&
      bytes.At(offset) == '\n')
    ++offset;
  return offset;
}

std::string TextLineIndex::LineText(const ReceivedBytes& bytes, size_t line) const {
  const size_t begin = LineStart(bytes, line);
  std::string text;
  for (size_t at = begin; at < bytes.Size() && text.size() < kWrapColumn; ++at) {
    const char c = bytes.At(at);
    if (c == '\r' || c == '\n') break;
    text += c;
  }
  return text;
}
