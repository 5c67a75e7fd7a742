#pragma once
// The calling thread's scheduling priority: raise it for a time-critical span
// and give the remembered one back. CreateThreadPriority() gives this
// system's; tests of the link may put a recording stand-in in its place.

#include <memory>

// A thread's priority as the backend remembers it.
struct SavedPriority {
  int policy = 0;
  int priority = 0;
  int nice = 0;

  bool operator==(const SavedPriority&) const = default;
};

class ThreadPriority {
 public:
  virtual ~ThreadPriority() = default;
  // The calling thread's priority now.
  virtual SavedPriority Current() = 0;
  // Raises the calling thread to the highest priority it may get; false when it stays as it was.
  virtual bool RaiseToHighest() = 0;
  // Gives the calling thread the saved priority; false when that failed.
  virtual bool Restore(const SavedPriority& saved) = 0;
};

// The thread priority backend of this system.
std::unique_ptr<ThreadPriority> CreateThreadPriority();

// Puts the calling thread a little behind those of normal priority, the
// system's own workers that hand received bytes on included: for long work
// that a person started and may wait for.
void LowerCallingThreadForLongWork();
