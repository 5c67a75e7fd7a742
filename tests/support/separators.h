#pragma once
// Sets the process-wide number separators for one test and restores them.

#include "numtext/numtext.h"

class SeparatorScope {
 public:
  SeparatorScope(char decimal, char thousands) : saved_(FormatSettings()) {
    FormatSettings() = NumberFormat{decimal, thousands};
  }
  ~SeparatorScope() { FormatSettings() = saved_; }
  SeparatorScope(const SeparatorScope&) = delete;
  SeparatorScope& operator=(const SeparatorScope&) = delete;

 private:
  NumberFormat saved_;
};
