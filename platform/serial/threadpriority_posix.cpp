#include "platform/serial/threadpriority_posix.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {
constexpr int kHighestNice = -20;
constexpr int kLowestNice = 19;
// Long work's: behind the normal 0, but not so far that a wait for it drags.
constexpr int kLongWorkNice = 5;
}  // namespace

int SchedulerCalls::GetScheduler(int& policy, int& priority) {
  sched_param param{};
  const int error = pthread_getschedparam(pthread_self(), &policy, &param);
  priority = param.sched_priority;
  return error;
}

int SchedulerCalls::SetScheduler(int policy, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return pthread_setschedparam(pthread_self(), policy, &param);
}

int SchedulerCalls::MaxPriority(int policy) {
  return sched_get_priority_max(policy);
}

// Linux keeps a nice value per thread, addressed by the thread id.
int SchedulerCalls::GetNice(int& nice) {
  errno = 0;
  nice = getpriority(PRIO_PROCESS, gettid());
  return errno;
}

int SchedulerCalls::SetNice(int nice) {
  return setpriority(PRIO_PROCESS, gettid(), nice) == 0 ? 0 : errno;
}

int SchedulerCalls::NiceLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NICE, &limit) != 0) return kLowestNice;
  if (limit.rlim_cur == RLIM_INFINITY) return kHighestNice;
  // RLIMIT_NICE n allows nice values down to 20 - n.
  return std::clamp(20 - int(std::min<rlim_t>(limit.rlim_cur, 40)), kHighestNice, kLowestNice);
}

SchedulerCalls& RealSchedulerCalls() {
  static SchedulerCalls calls;
  return calls;
}

std::unique_ptr<ThreadPriority> CreateThreadPriority() {
  return std::make_unique<PosixThreadPriority>();
}

void LowerCallingThreadForLongWork() {
  int nice = 0;
  SchedulerCalls calls;
  if (calls.GetNice(nice) == 0 && nice < kLongWorkNice) calls.SetNice(kLongWorkNice);
}

SavedPriority PosixThreadPriority::Current() {
  SavedPriority saved;
  calls_.GetScheduler(saved.policy, saved.priority);
  calls_.GetNice(saved.nice);
  return saved;
}

bool PosixThreadPriority::RaiseToHighest() {
  if (calls_.SetScheduler(SCHED_FIFO, calls_.MaxPriority(SCHED_FIFO)) == 0) return true;
  // No real-time scheduling allowed: the lowest nice value the process may set.
  int nice = 0;
  if (calls_.GetNice(nice) != 0) return false;
  if (nice > kHighestNice && calls_.SetNice(kHighestNice) == 0) return true;
  const int limit = calls_.NiceLimit();
  return limit < nice && calls_.SetNice(limit) == 0;
}

bool PosixThreadPriority::Restore(const SavedPriority& saved) {
  const bool scheduler = calls_.SetScheduler(saved.policy, saved.priority) == 0;
  const bool nice = calls_.SetNice(saved.nice) == 0;
  return scheduler && nice;
}
