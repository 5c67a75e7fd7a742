#pragma once
// The INI profile file: "[Section]" header lines and "key=value" lines below
// them. Sections and keys match without regard to ASCII case, the first match
// wins. Nothing is cached: every read and every write goes to the file.

#include <stdexcept>
#include <string>

// A write that could not be made; what() is "Unable to write to <file name>".
class IniWriteError : public std::runtime_error {
 public:
  explicit IniWriteError(const std::string& fileName);
};

class TIniFile {
 public:
  explicit TIniFile(const std::string& fileName);

  const std::string& FileName() const { return fileName_; }

  // The value of key in section, blanks around it removed; defaultValue when
  // the file, the section or the key is absent or the file cannot be read.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue);
  // Stores value under section and key: in place when the key exists, else at
  // the end of the section, else in a new section at the end of the file. All
  // other lines stay byte for byte. The file is replaced atomically; the
  // user's settings folder is created when the file goes there and it is
  // missing. Throws IniWriteError when the file cannot be written.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);

 private:
  std::string fileName_;
};
