// What a copy puts on the clipboard: the hex view's text is the hex dump of
// the selected bytes, the text view's their characters, with a line and a
// stamp for each frame when frames and timestamps are on.
#include <algorithm>

#include "fuzz/fuzzinput.h"
#include "hextext/hextext.h"
#include "received/framestamp.h"
#include "views/selectiontext.h"

namespace {

using std::chrono::microseconds;

std::string Without(std::string text, char c) {
  text.erase(std::remove(text.begin(), text.end(), c), text.end());
  return text;
}

// How many frames start in [begin, end).
size_t FrameStartsIn(const ReceivedBytes& bytes, size_t begin, size_t end) {
  size_t count = 0;
  // Starts at frame 0 and walks every frame. One that began before begin is not counted, even if
  // its bytes reach into the range.
  FrameIndex::Reader reader(bytes.Frames(), 0);
  Frame frame;
  while (reader.Next(frame))
    count += frame.offset >= begin && frame.offset < end;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  ViewSettings settings;
  settings.frames = in.Flag();
  settings.timestamps = in.Flag();
  settings.encoding = in.Flag() ? TextEncoding::Utf8 : TextEncoding::Latin1;
  ReceivedBytes bytes;
  bytes.SetFrameGap(microseconds(100));
  int64_t us = 1'000'000'000;
  while (!in.Empty()) {
    const std::string piece = in.Text(40);
    // Steps of 0 to 255 us fall on both sides of the 100 us gap, so reads can join a frame or
    // start one.
    us += in.Byte();
    if (!piece.empty())
      bytes.Append(piece, {std::chrono::steady_clock::time_point(microseconds(us)),
                           std::chrono::system_clock::time_point(microseconds(us))});
  }
  // The modulo below needs a nonzero size, and stored bytes also prove that data[0] exists.
  if (bytes.Size() == 0) return 0;
  const size_t begin = size_t(data[0]) % bytes.Size();
  // With 50 bytes stored, data[0] = 120 and data[1] = 3 select [20, 41). A zero data[1] selects
  // nothing.
  const size_t end = std::min(bytes.Size(), begin + size_t(size > 1 ? data[1] : 0) * 7);
  const std::string selected = bytes.Copy(begin, end - begin);

  const std::string hex = HexSelectionText(bytes, begin, end, settings).toStdString();
  const size_t starts = settings.frames ? FrameStartsIn(bytes, begin, end) : 0;
  if (!settings.ShowsStamps()) {
    Require(Without(hex, '\n') == HexDump(selected), "the hex copy is not the dump");
  }
  // end is exclusive, so the last selected byte is end - 1; begin < end keeps that lookup inside
  // the selection. Frames 2 to 4 make 3 lines.
  const size_t lines = settings.frames && begin < end
                           ? bytes.Frames().FrameOf(end - 1) - bytes.Frames().FrameOf(begin) + 1
                           : 1;
  // Measuring one default stamp relies on every stamp having the same length.
  const size_t stamps = settings.ShowsStamps() ? starts * FrameStampText(Frame{}).size() : 0;
  // Ten bytes over two frames without stamps give 30 + 1 = 31 characters.
  Require(hex.size() == 3 * selected.size() + (lines - 1) + stamps,
          "the hex copy has other lines or stamps");

  const std::string text = TextSelectionText(bytes, begin, end, settings).toStdString();
  std::string characters;
  AppendAsUtf8(characters, selected, settings.encoding);
  if (!settings.frames) {
    Require(text == characters, "the text copy is not the characters");
  } else if (!settings.timestamps && settings.encoding == TextEncoding::Latin1) {
    // The data may hold newlines of its own, so they are dropped from both sides.
    Require(Without(text, '\n') == Without(characters, '\n'), "the text copy has other characters");
  }
  return 0;
}
