#pragma once
// The lines of a capture's .log, made from the reads as the store frames
// them. A frame the store holds is one line (or several of kLogLineBytes,
// marked "continued"), stamped as the views stamp it, and ends with what the
// window's decoding says of that frame once that can no longer change, so
// that the .log and the decode pane say the same. Echo bytes the store does
// not hold (Show Own Echo off) are frames of their own. Lines go to the
// sink in order.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "capture/capturewriter.h"
#include "received/receivedbytes.h"

class CaptureLines {
 public:
  static constexpr size_t kLogLineBytes = CaptureWriter::kLogLineBytes;
  // Lines hold back for their decoding no more bytes than this: past it the
  // oldest go with what is known of them.
  static constexpr size_t kMostHeldBytes = size_t{1} << 20;

  // What the decoding says of a whole frame: its line, and the flags its
  // pcapng packet carries.
  struct Decoding {
    std::string text;
    bool crcBad = false;
    bool timingFlag = false;  // a gap inside the frame, or too close to the one before
  };
  // Of the store's frame `frame`, or of a left-out echo (none); `settled`
  // false while it may still change.
  using Decoded =
      std::function<Decoding(std::optional<size_t> frame, std::string_view bytes, bool& settled)>;

  // After the store took a read of `size` bytes that arrived at `arrival`;
  // `echo` as the echo check read them.
  void Stored(const ReceivedBytes& store, size_t size, const Arrival& arrival, EchoMark echo);
  // A read the store left out (the echo while Show Own Echo is off).
  void LeftOut(std::string_view bytes, const Arrival& arrival, const FrameIndex& framing,
               EchoMark echo);
  // After the store was cleared: its frames count anew.
  void StoreCleared();
  // The open line's frame has ended (the line has been quiet): the line is
  // closed, and bytes that join its frame later go on a line marked continued.
  void FrameEnded() { Close(true); }
  bool HasOpenLine() const { return open_; }
  // Hands the lines that are ready to `sink`; with `all`, the open frame's
  // too and every one whatever its decoding says (at the capture's end).
  // `modbus`: the decoding is Modbus RTU's, which the lines' packets name.
  void Flush(CaptureLineSink& sink, const Decoded& decoded, bool modbus, bool all = false);
  // Forgets everything (a new capture).
  void Reset();

 private:
  struct Line {
    CaptureLine line;
    std::optional<size_t> frame;  // the store's frame it shows; none for a left-out echo
    bool closed = false;
    bool whole = false;  // closed with its whole frame on it: its decoding ends it
  };
  void Begin(const Frame& stamp, bool continuation, EchoMark echo, std::optional<size_t> frame);
  // Closes the open line; `whole` when its frame ends with it.
  void Close(bool whole);
  void Append(std::string_view bytes);

  std::deque<Line> lines_;  // the last one is open while open_
  bool open_ = false;
  size_t heldBytes_ = 0;
  EchoMark frameEcho_ = EchoMark::None;  // of the first read of the store's open frame
  std::chrono::steady_clock::time_point lastRead_{};
  bool anyRead_ = false;
};
