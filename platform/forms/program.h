#pragma once
// The program file.

#include <string>

// The full path of the running program's file.
std::string ProgramFileName();
