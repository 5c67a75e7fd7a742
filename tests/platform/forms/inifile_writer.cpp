// Counts on from the value in section Counter, key N of the file named by its
// argument, writing every number, until it is killed.
#include <string>

#include "platform/forms/inifile.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  TIniFile ini(argv[1]);
  for (long n = std::stol(ini.ReadString("Counter", "N", "0")) + 1;; ++n)
    ini.WriteString("Counter", "N", std::to_string(n));
}
