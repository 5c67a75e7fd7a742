// The queue between a link's receive thread, its own reads and the window:
// every byte reaches the window once, in order, with who else read it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com485/receivequeue.h"

namespace {

std::string Shown(const std::vector<ReceivedPiece>& pieces) {
  std::string text;
  for (const ReceivedPiece& piece : pieces) {
    const char* mark[] = {"", "taken:", "echo:", "echo!:"};
    text += std::string("[") + mark[int(piece.mark)] + piece.bytes +
            (piece.time.continued ? "+" : "") + "]";
  }
  return text;
}

TEST(ReceiveQueue, TheLinksReadsAndMarksSplitPiecesAndTheWindowGetsEveryByteInOrder) {
  ReceiveQueue queue;
  int told = 0;
  queue.OnWaiting = [&] { ++told; };
  queue.Push("abc", ReadTime::Now(), 9600);
  queue.Push("def", ReadTime::Now(), 9600);
  EXPECT_EQ(told, 1) << "once until taken";
  std::uint64_t from = 0;
  EXPECT_EQ(queue.Read(4, {}, from), "abcd");
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(queue.Unread(), 2u);
  queue.Mark(1, 3, ReadMark::Echo);
  EXPECT_EQ(Shown(queue.Take()), "[taken:a][echo:bc+][taken:d][ef+]");
  EXPECT_EQ(Shown(queue.Take()), "");
  queue.Push("g", ReadTime::Now(), 9600);
  EXPECT_EQ(told, 2);
}

// A window that comes back by itself after finding bytes is not woken
// between its takes while they keep coming, and is again once it found none.
TEST(ReceiveQueue, ATakerThatComesBackIsToldOnlyAfterATakeFoundNothing) {
  ReceiveQueue queue;
  int told = 0;
  queue.OnWaiting = [&] { ++told; };
  queue.Push("a", ReadTime::Now(), 9600);
  EXPECT_EQ(Shown(queue.Take(true)), "[a]");
  queue.Push("b", ReadTime::Now(), 9600);
  EXPECT_EQ(told, 1) << "it comes back for b by itself";
  EXPECT_EQ(Shown(queue.Take(true)), "[b]");
  EXPECT_EQ(Shown(queue.Take(true)), "");
  queue.Push("c", ReadTime::Now(), 9600);
  EXPECT_EQ(told, 2);
}

TEST(ReceiveQueue, AHoldKeepsLaterBytesFromTheWindowAndTheLinkReadsOnlyThem) {
  ReceiveQueue queue;
  queue.Push("old", ReadTime::Now(), 9600);
  queue.Hold();
  queue.Push("echo", ReadTime::Now(), 9600);
  EXPECT_EQ(Shown(queue.Take()), "[old]");
  std::uint64_t from = 0;
  EXPECT_EQ(queue.Read(4, {}, from), "echo");
  EXPECT_EQ(from, 3u);
  queue.Mark(3, 7, ReadMark::EchoDiffers);
  EXPECT_EQ(Shown(queue.Take()), "") << "held";
  int told = 0;
  queue.OnWaiting = [&] { ++told; };
  queue.Release();
  EXPECT_EQ(told, 1) << "what was held waits";
  EXPECT_EQ(Shown(queue.Take()), "[echo!:echo]");
}

TEST(ReceiveQueue, AReadEndsAtItsTimeOutsWithWhatCame) {
  ReceiveQueue queue;
  std::uint64_t from = 0;
  EXPECT_EQ(queue.Read(3, {0, 1000}, from), "") << "the total time-out";
  queue.Push("ab", ReadTime::Now(), 9600);
  EXPECT_EQ(queue.Read(3, {1000, 0}, from), "ab") << "the interval after the last byte";
  EXPECT_EQ(queue.Read(0, {}, from), "");
}

}  // namespace
