#pragma once
// The --log file: one line a burst, "<monotonic microseconds> <node> <hex bytes>".

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class BusLog {
 public:
  BusLog() = default;
  ~BusLog();
  BusLog(const BusLog&) = delete;
  BusLog& operator=(const BusLog&) = delete;

  // Opens (truncates) fileName; false with error set.
  bool Open(const std::string& fileName, std::string& error);
  bool IsOpen() const { return file_ != nullptr; }
  // One burst; who is the node number or "stray".
  void Burst(std::int64_t nowNs, std::string_view who, std::string_view bytes);
  // Hands the lines written so far to the system.
  void Flush();

 private:
  std::FILE* file_ = nullptr;
  std::string line_;
};
