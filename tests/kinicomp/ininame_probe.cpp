// Run from a folder of its own: prints the INI file name it resolves and the
// value of [Ports] 3 there, then stores [Probe] Stored=1 into that file.
#include <QCoreApplication>
#include <exception>
#include <iostream>

#include "kinicomp/resolveininame.h"
#include "platform/forms/inifile.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const std::string name = ResolveIniName("", ".ini");
  TIniFile ini(name);
  std::cout << name << '\n' << ini.ReadString("Ports", "3", "<absent>") << std::endl;
  try {
    ini.WriteString("Probe", "Stored", "1");
  } catch (const std::exception& e) {
    std::cout << e.what() << std::endl;
    return 1;
  }
  return 0;
}
