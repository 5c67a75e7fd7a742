#pragma once
// Fields of the /proc files of a process, for the figures of the benchmarks.

#include <fstream>
#include <string>

// The number after key ("VmRSS:", "Pss:", "voluntary_ctxt_switches:") in a
// /proc file such as /proc/<pid>/status; 0 when it cannot be read.
inline long ProcField(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string word;
  long value = 0;
  while (in >> word) {
    if (word == key) {
      in >> value;
      return value;
    }
    in.ignore(1 << 10, '\n');
  }
  return 0;
}

// VmRSS of /proc/self/status in KiB; 0 when it cannot be read.
inline long ResidentKiB() {
  return ProcField("/proc/self/status", "VmRSS:");
}
