/*
 * Keeps received bytes as a run of pieces addressed by absolute position, with two readers moving
 * along it independently. Push appends at total_ and wakes a waiting Read; Take removes whole
 * pieces at the front and advances front_; Read copies bytes, marks them and advances linkFrom_,
 * leaving them for the window. Marking part of a piece splits it first. One mutex guards the
 * pieces and positions, and OnWaiting is called after it is released, so a handler may call back
 * into the queue.
 */
#include "com485/receivequeue.h"

#include <algorithm>
#include <limits>

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

void ReceiveQueue::Push(std::string bytes, const ReadTime& time, int baud) {
  if (bytes.empty()) return;
  bool tell = false;
  {
    const std::lock_guard lock(mutex_);
    total_ += bytes.size();
    lastPush_ = time.monotonic;
    pieces_.push_back({std::move(bytes), time, baud, ReadMark::Wire});
    // Only the first push after told_ was cleared calls OnWaiting; later ones stay silent until a
    // take clears it again.
    tell = !told_;
    told_ = true;
  }
  pushed_.notify_all();
  if (tell && OnWaiting) OnWaiting();
}

std::uint64_t ReceiveQueue::Total() const {
  const std::lock_guard lock(mutex_);
  return total_;
}

std::optional<std::chrono::steady_clock::time_point> ReceiveQueue::OldestUntaken() const {
  const std::lock_guard lock(mutex_);
  if (pieces_.empty()) return std::nullopt;
  return pieces_.front().time.monotonic;
}

std::uint64_t ReceiveQueue::Unread() const {
  const std::lock_guard lock(mutex_);
  // The window may have overtaken the link's reads: with front_ 130, linkFrom_ 120 and total_ 150,
  // 20 bytes are left, not 30.
  return total_ - std::max(linkFrom_, front_);
}

std::vector<ReceivedPiece> ReceiveQueue::Take(bool comesBack) {
  const std::lock_guard lock(mutex_);
  const std::uint64_t limit = held_ ? holdAt_ : total_;
  std::vector<ReceivedPiece> taken;
  // Pieces leave whole. Hold sets its limit at the end of the newest piece, so none straddles it.
  while (!pieces_.empty() && front_ + pieces_.front().bytes.size() <= limit) {
    front_ += pieces_.front().bytes.size();
    taken.push_back(std::move(pieces_.front()));
    pieces_.pop_front();
  }
  // A taker that comes back keeps told_ set until it finds nothing; from then on the next Push
  // calls OnWaiting again.
  told_ = comesBack && !taken.empty();
  return taken;
}

std::string ReceiveQueue::Read(std::size_t count, const ReadLimits& limits, std::uint64_t& from) {
  std::unique_lock lock(mutex_);
  const Clock::time_point start = Clock::now();
  constexpr Clock::time_point kNever = Clock::time_point::max();
  const Clock::time_point totalDeadline =
      limits.totalUs > 0 ? start + std::chrono::microseconds(limits.totalUs) : kNever;
  for (;;) {
    // Worked out anew on each round: waiting releases the lock, and a Take meanwhile may have
    // moved front_.
    from = std::max(linkFrom_, front_);
    const std::uint64_t waiting = total_ - from;
    if (waiting >= count) break;
    Clock::time_point deadline = totalDeadline;
    // The interval restarts at every byte, and at the start for bytes that waited already.
    if (waiting > 0 && limits.intervalUs > 0)
      deadline = std::min(
          deadline, std::max(lastPush_, start) + std::chrono::microseconds(limits.intervalUs));
    // Without a total limit, nothing bounds the wait for the first byte: the interval counts only
    // once bytes are waiting.
    if (deadline == kNever) {
      pushed_.wait(lock);
    } else if (pushed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      from = std::max(linkFrom_, front_);
      break;
    }
  }
  const std::uint64_t end = from + std::min<std::uint64_t>(count, total_ - from);
  std::string bytes;
  // Pieces come newest first, so each is put in front of the bytes gathered so far. After a
  // time-out this gives what has arrived, perhaps nothing.
  ForEachIn(from, end, [&](ReceivedPiece& piece) {
    bytes.insert(0, piece.bytes);
    piece.mark = ReadMark::Taken;
  });
  linkFrom_ = end;
  return bytes;
}

void ReceiveQueue::Hold() {
  const std::lock_guard lock(mutex_);
  held_ = true;
  holdAt_ = total_;
  linkFrom_ = total_;
}

void ReceiveQueue::Release() {
  bool tell = false;
  {
    const std::lock_guard lock(mutex_);
    held_ = false;
    // Tells of bytes that were held back, on the releasing thread, unless the window has already
    // been told.
    tell = !pieces_.empty() && !told_;
    told_ = told_ || tell;
  }
  if (tell && OnWaiting) OnWaiting();
}

void ReceiveQueue::Mark(std::uint64_t begin, std::uint64_t end, ReadMark mark) {
  const std::lock_guard lock(mutex_);
  begin = std::max(begin, front_);
  ForEachIn(begin, end, [mark](ReceivedPiece& piece) { piece.mark = mark; });
}

// From the back: the link works on the newest bytes, however many the window has yet to take.
void ReceiveQueue::ForEachIn(std::uint64_t begin, std::uint64_t end,
                             const std::function<void(ReceivedPiece&)>& each) {
  end = std::min(end, total_);
  if (begin >= end) return;
  // After both splits a piece lies wholly inside or outside the range. For pieces 0-10 and 10-30
  // and the range 5 to 20, each gets 10-20, then 5-10.
  SplitAt(end);
  SplitAt(begin);
  std::uint64_t pieceEnd = total_;
  for (auto it = pieces_.rbegin(); it != pieces_.rend() && pieceEnd > begin; ++it) {
    const std::uint64_t pieceStart = pieceEnd - it->bytes.size();
    if (pieceStart < end) each(*it);
    pieceEnd = pieceStart;
  }
}

void ReceiveQueue::SplitAt(std::uint64_t at) {
  std::uint64_t end = total_;
  for (auto it = pieces_.rbegin(); it != pieces_.rend(); ++it) {
    const std::uint64_t start = end - it->bytes.size();
    // A piece already starts at this position, or it is the end of the queue: nothing to split.
    if (at >= end) return;
    if (at > start) {
      // The second part came in the same read: no gap before it.
      ReceivedPiece rest{it->bytes.substr(at - start), it->time, it->baud, it->mark};
      rest.time.continued = true;
      it->bytes.resize(at - start);
      // base() of the reverse iterator is the place just after this piece, which keeps the bytes
      // in order. The insertion invalidates the iterators, so the walk must end here.
      pieces_.insert(it.base(), std::move(rest));
      return;
    }
    end = start;
  }
}

std::optional<std::chrono::steady_clock::time_point> ReceiveQueue::ReadTimeAt(
    std::uint64_t position) const {
  const std::lock_guard lock(mutex_);
  std::uint64_t begin = front_;
  for (const ReceivedPiece& piece : pieces_) {
    if (position < begin + piece.bytes.size())
      return position >= begin ? std::optional(piece.time.monotonic) : std::nullopt;
    begin += piece.bytes.size();
  }
  return std::nullopt;
}
