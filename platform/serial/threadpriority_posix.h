#pragma once
// Thread priority on POSIX: real-time SCHED_FIFO at its top priority where the
// process may use it, else the lowest nice value it may set, else nothing.
// The scheduler calls go through SchedulerCalls so that tests can replace them.

#include "platform/serial/threadpriority.h"

class SchedulerCalls {
 public:
  virtual ~SchedulerCalls() = default;
  // The calling thread's policy and priority; 0 or an errno.
  virtual int GetScheduler(int& policy, int& priority);
  // 0 or an errno (EPERM without CAP_SYS_NICE or an RLIMIT_RTPRIO).
  virtual int SetScheduler(int policy, int priority);
  // The top priority of policy.
  virtual int MaxPriority(int policy);
  // The calling thread's nice value; 0 or an errno.
  virtual int GetNice(int& nice);
  // 0 or an errno.
  virtual int SetNice(int nice);
  // The lowest nice value RLIMIT_NICE lets the process set.
  virtual int NiceLimit();
};

// The real calls.
SchedulerCalls& RealSchedulerCalls();

class PosixThreadPriority final : public ThreadPriority {
 public:
  explicit PosixThreadPriority(SchedulerCalls& calls = RealSchedulerCalls()) : calls_(calls) {}

  SavedPriority Current() override;
  bool RaiseToHighest() override;
  bool Restore(const SavedPriority& saved) override;

 private:
  SchedulerCalls& calls_;
};
