#pragma once
// The visual lines of received bytes shown as text: CR LF, a lone CR and a
// lone LF each end a line, and a line longer than kWrapColumn continues on the
// next. Kept incrementally: appending scans only the new bytes, and the index
// keeps one offset per kCheckpointLines lines.

#include <cstddef>
#include <string>
#include <vector>

#include "app/receivedbytes.h"

class TextLineIndex {
 public:
  static constexpr size_t kWrapColumn = 512;
  static constexpr size_t kCheckpointLines = 32;

  void Clear();
  // Takes in the bytes appended to `bytes` since the last call (all of them
  // anew when `bytes` was cleared).
  void Update(const ReceivedBytes& bytes);
  // Always at least 1: the last line may be empty.
  size_t LineCount() const { return breaks_ + 1; }
  // The characters of visual line `line`, without its line break.
  std::string LineText(const ReceivedBytes& bytes, size_t line) const;

  // Line-break state of a scan, shared by indexing and lookup so both agree.
  struct Scanner {
    size_t column = 0;
    bool afterCR = false;
    // Feeds the byte at `offset`; gives true when a new line starts, at `start`.
    bool Step(char byte, size_t offset, size_t& start);
  };

 private:
  size_t LineStart(const ReceivedBytes& bytes, size_t line) const;
  void StartLine(size_t start);

  Scanner scanner_;
  size_t scanned_ = 0;
  size_t breaks_ = 0;
  std::vector<size_t> checkpoints_;  // [j] = first offset of line (j+1)*kCheckpointLines
  size_t lastLineStart_ = 0;
};
