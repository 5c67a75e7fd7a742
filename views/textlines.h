#pragma once
// The visual lines of received bytes shown as text: CR LF, a lone CR and a
// lone LF each end a line, and a line longer than kWrapColumn bytes continues
// on the next, whatever its bytes (in UTF-8 never inside a valid character, so
// a line holds at most kWrapColumn + 3 bytes). With frames, each frame
// also starts a line. Kept incrementally: appending scans only the new bytes,
// and the index keeps a checkpoint (a line and its offset) once at least
// kCheckpointLines lines and kCheckpointBytes bytes have passed since the
// last, so that short lines cost little and a lookup scans little. When the
// oldest bytes are dropped, the lines up to the first checkpoint after them
// go too: line numbers stay, and lines from FirstLine() on are held.

#include <cstddef>
#include <deque>
#include <stop_token>
#include <string>

#include "received/receivedbytes.h"

class TextLineIndex {
 public:
  static constexpr size_t kWrapColumn = 512;
  static constexpr size_t kCheckpointLines = 32;
  static constexpr size_t kCheckpointBytes = 1024;

  struct Options {
    bool frames = false;
    bool utf8 = false;
    bool operator==(const Options&) const = default;
  };
  // Changes how lines break; the next Update scans every byte anew.
  void SetOptions(Options options);
  Options GetOptions() const { return options_; }

  void Clear();
  // Takes in the bytes appended to `bytes` since the last call (all of them
  // anew when `bytes` was cleared), and lets go of the lines that lay in
  // bytes it dropped. Bytes dropped before they were taken in start a line.
  // Once `stop` is requested it stops early, between pieces of a megabyte.
  void Update(const ReceivedBytes& bytes, std::stop_token stop = {});
  // Always at least 1: the last line may be empty.
  size_t LineCount() const { return breaks_ + 1; }
  // The first line held (0 until bytes were dropped).
  size_t FirstLine() const { return origin_.line; }
  // Bytes of the longest line so far, without its line break.
  size_t LongestLine() const { return longest_; }

  // A line's bytes: [begin, end) are shown, [end, next) is its line break.
  struct Range {
    size_t begin = 0, end = 0, next = 0;
  };
  Range Line(const ReceivedBytes& bytes, size_t line) const;
  // For FirstLine() <= line: a line before it reads as FirstLine().
  // The bytes of visual line `line`, without its line break.
  std::string LineText(const ReceivedBytes& bytes, size_t line) const;

  // Line-break state of a scan, shared by indexing and lookup so both agree.
  struct Scanner {
    bool utf8 = false;
    size_t column = 0;
    bool afterCR = false;
    // Continuation bytes the UTF-8 character begun last still wants.
    int wanted = 0;
    // Feeds the byte at `offset`; gives true when a new line starts, at `start`.
    bool Step(char byte, size_t offset, size_t& start);
    // A frame starts at the next byte: gives true when that starts a new line.
    bool FrameStart();
  };

 private:
  size_t LineStart(const ReceivedBytes& bytes, size_t line) const;
  void StartLine(size_t start);
  void RestartAt(size_t offset);
  void ForgetBefore(size_t offset);

  Options options_;
  Scanner scanner_;
  size_t scanned_ = 0;
  size_t breaks_ = 0;
  size_t longest_ = 0;
  struct Checkpoint {
    size_t line, offset;
  };
  std::deque<Checkpoint> checkpoints_;  // in order of lines, from origin_ on
  Checkpoint origin_{0, 0};             // the first line held and its start
  size_t lastLineStart_ = 0;
};
