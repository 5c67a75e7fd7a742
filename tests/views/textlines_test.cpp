/*
 * Checks how received bytes are split into visual lines at breaks, at the wrap column and after a
 * clear. Most cases go through one helper that feeds the text in pieces and updates the index
 * after each, so the result must not depend on where the reads were cut.
 */
#include "views/textlines.h"

#include <gtest/gtest.h>

namespace {

// The visual lines of `text` when it arrives in pieces of `piece` bytes.
std::vector<std::string> Lines(const std::string& text, size_t piece) {
  // A piece of one byte parts every CR from its LF, so the index must mend a break it has already
  // seen half of.
  ReceivedBytes bytes;
  TextLineIndex index;
  for (size_t at = 0; at < text.size(); at += piece) {
    bytes.Append(std::string_view(text).substr(at, piece));
    index.Update(bytes);
  }
  std::vector<std::string> lines;
  for (size_t i = 0; i < index.LineCount(); ++i)
    lines.push_back(index.LineText(bytes, i));
  return lines;
}

TEST(TextLineIndex, BreaksLinesAtCrLfAndLoneCrOrLf) {
  using L = std::vector<std::string>;
  // Empty text still has one line, and a break at the very end opens an empty one. LF CR counts as
  // two breaks, CR LF as one.
  const std::pair<std::string, L> cases[] = {
      {"", {""}},
      {"0\r\n", {"0", ""}},
      {"ab\r\ncd", {"ab", "cd"}},
      {"a\nb\rc", {"a", "b", "c"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\r\n\r\n", {"", "", ""}},
      {std::string("x\0y", 3), {std::string("x\0y", 3)}},
  };
  for (const auto& [text, lines] : cases)
    for (size_t piece : {size_t{1}, size_t{2}, size_t{1000}})
      EXPECT_EQ(Lines(text, piece), lines)
          << "piece " << piece << " text " << testing::PrintToString(text);
}

TEST(TextLineIndex, WrapsLongLinesAndFindsEveryLineAcrossCheckpoints) {
  const size_t wrap = TextLineIndex::kWrapColumn;
  // A line that exactly fills the wrap column and then breaks must not leave an empty line
  // between.
  EXPECT_EQ(Lines(std::string(wrap, 'a') + "b", 7),
            (std::vector<std::string>{std::string(wrap, 'a'), "b"}));
  EXPECT_EQ(Lines(std::string(wrap, 'a') + "\r\nb", 3),
            (std::vector<std::string>{std::string(wrap, 'a'), "b"}));

  // Many lines of mixed breaks: every line is found through the sparse index.
  std::string text;
  std::vector<std::string> expected;
  const char* breaks[] = {"\r\n", "\n", "\r"};
  // The loop goes on until both limits are passed, so several checkpoints are needed whether they
  // are set by lines or by bytes.
  for (int i = 0; i < 5 * int(TextLineIndex::kCheckpointLines) + 3 ||
                  text.size() < 5 * TextLineIndex::kCheckpointBytes;
       ++i) {
    expected.push_back(std::to_string(i));
    text += expected.back() + breaks[i % 3];
  }
  expected.push_back("");
  for (size_t piece : {size_t{1}, size_t{5}, size_t{4096}})
    EXPECT_EQ(Lines(text, piece), expected);
}

// The index sees nothing between the clear and the new byte, so it must notice the clear itself.
TEST(TextLineIndex, StartsAnewAfterTheBytesWereCleared) {
  ReceivedBytes bytes;
  TextLineIndex index;
  bytes.Append("a\r\nb\r\nc");
  index.Update(bytes);
  bytes.Clear();
  bytes.Append("z");
  index.Update(bytes);
  ASSERT_EQ(index.LineCount(), 1u);
  EXPECT_EQ(index.LineText(bytes, 0), "z");
}

}  // namespace
