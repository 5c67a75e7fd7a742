#pragma once
// The INI file's name.

#include <string>

// The file for the configured name: a name with a path separator ('\\' or '/')
// as it is; "-" the empty name; the empty name the run's INI file when the
// command line gave one; else base (the name, or the program's name when the
// name is empty or begins with "."), with the extension defaultExt (or the
// name, when it begins with ".") added when base has none, in the current
// directory as "./" + base when that file exists there, else in the program's
// directory when it exists there, else in the user's settings folder.
std::string ResolveIniName(const std::string& name, const std::string& defaultExt);
