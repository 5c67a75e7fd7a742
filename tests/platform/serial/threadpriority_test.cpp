// Thread priority. Which priorities a thread may take depends on the
// process's rights, which a test cannot choose: a recording stand-in of the
// scheduler calls shows each fallback; one test runs the real calls.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/threadpriority_posix.h"

namespace {

// Keeps a pretended policy, priority and nice value that change only when a call is allowed, while
// the list of calls also holds the refused ones. The tests can thus check both what was tried and
// what came of it.
class RecordingScheduler : public SchedulerCalls {
 public:
  int GetScheduler(int& policy, int& priority) override {
    policy = policy_;
    priority = priority_;
    return 0;
  }
  int SetScheduler(int policy, int priority) override {
    calls.push_back("scheduler " + std::to_string(policy) + " " + std::to_string(priority));
    // The refusal comes after the call is recorded and before the state changes, so a failed
    // attempt is listed but has no effect.
    if (policy == SCHED_FIFO && !fifoAllowed) return EPERM;
    policy_ = policy;
    priority_ = priority;
    return 0;
  }
  int MaxPriority(int policy) override { return policy == SCHED_FIFO ? 99 : 0; }
  int GetNice(int& nice) override {
    nice = nice_;
    return 0;
  }
  int SetNice(int nice) override {
    calls.push_back("nice " + std::to_string(nice));
    // A lower nice value means a higher priority, and only going lower is limited. From 3 with a
    // limit of -5, -20 is refused and -5 is taken; going back up to 3 always works.
    if (nice < nice_ && nice < niceLimit) return EACCES;
    nice_ = nice;
    return 0;
  }
  int NiceLimit() override { return niceLimit; }

  bool fifoAllowed = false;
  int niceLimit = 0;
  std::vector<std::string> calls;
  int policy_ = SCHED_OTHER;
  int priority_ = 0;
  int nice_ = 0;
};

TEST(ThreadPriority, RaisesAsHighAsTheProcessMayAndRestoresTheSavedOne) {
  struct Case {
    const char* rights;
    bool fifoAllowed;
    int niceLimit;
    bool raised;
    std::vector<std::string> calls;
  };
  const std::string fifo = "scheduler " + std::to_string(SCHED_FIFO) + " 99";
  const std::string other = "scheduler " + std::to_string(SCHED_OTHER) + " 0";
  const Case cases[] = {
      {"real-time allowed", true, -20, true, {fifo}},
      {"any nice value", false, -20, true, {fifo, "nice -20"}},
      {"RLIMIT_NICE down to -5", false, -5, true, {fifo, "nice -20", "nice -5"}},
      {"no rights", false, 19, false, {fifo, "nice -20"}},
  };
  for (const Case& c : cases) {
    RecordingScheduler scheduler;
    // Not 0, so a Restore that set a default instead of the saved value would be noticed.
    scheduler.nice_ = 3;
    scheduler.fifoAllowed = c.fifoAllowed;
    scheduler.niceLimit = c.niceLimit;
    PosixThreadPriority priority(scheduler);
    const SavedPriority saved = priority.Current();
    EXPECT_EQ(saved, (SavedPriority{SCHED_OTHER, 0, 3})) << c.rights;
    // With a limit of 19 and a nice value of 3, the limit would not raise the thread. After the
    // refused -20 no second value is tried, and the result is false.
    EXPECT_EQ(priority.RaiseToHighest(), c.raised) << c.rights;
    EXPECT_EQ(scheduler.calls, c.calls) << c.rights;

    scheduler.calls.clear();
    EXPECT_TRUE(priority.Restore(saved)) << c.rights;
    // Both the policy and the nice value are set again in every case, also where the raise changed
    // just one of them or nothing.
    EXPECT_EQ(scheduler.calls, (std::vector<std::string>{other, "nice 3"})) << c.rights;
    EXPECT_EQ(priority.Current(), saved) << c.rights;
  }
}

TEST(ThreadPriority, RealCallsLeaveTheThreadAsItWas) {
  // In a thread of its own, so that a failed restore cannot slow the tests.
  std::thread([] {
    const std::unique_ptr<ThreadPriority> priority = CreateThreadPriority();
    const SavedPriority saved = priority->Current();
    const bool raised = priority->RaiseToHighest();
    // The process running the tests may lack the rights to raise anything; then only the restore
    // is checked.
    if (raised) {
      EXPECT_NE(priority->Current(), saved);
    }
    EXPECT_TRUE(priority->Restore(saved));
    EXPECT_EQ(priority->Current(), saved);
  }).join();
}

// Long work goes a little behind normal threads, never ahead of where it was.
TEST(ThreadPriority, LongWorkGoesBehindNormalThreadsButNotFurtherBehind) {
  for (const int start : {0, 5, 12}) {
    // Each start value gets a thread of its own, because a thread without rights cannot lower its
    // nice value again for the next round.
    std::thread([start] {
      SchedulerCalls calls;
      ASSERT_EQ(calls.SetNice(start), 0);
      LowerCallingThreadForLongWork();
      int nice = -1;
      ASSERT_EQ(calls.GetNice(nice), 0);
      // Starting at 0 gives 5, 5 stays 5, and 12 stays 12, since a thread already further behind
      // must not be moved forward.
      EXPECT_EQ(nice, std::max(start, 5)) << start;
    }).join();
  }
}

}  // namespace
