#pragma once
// The INI profile file: "[Section]" header lines and "key=value" lines below
// them; a line ends at LF, CRLF or a lone CR, so no value read holds a line
// break. Sections and keys match without regard to ASCII case, the first match
// wins. A UTF-8 byte-order mark before the first line is read past and kept.
// Nothing is cached: every read and every write goes to the file. File names
// are bytes in the file system's encoding.

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A write that could not be made; what() is "Unable to write to <file name>",
// the name as a byte text (FileNameAsText).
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
  // other lines stay byte for byte. The file is replaced atomically, through
  // symbolic links (ReplaceFileAtomically); throws IniWriteError when it cannot
  // be written, also when the file is read-only. The user's settings folder is
  // created when the file goes there and it is missing.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  // Stores every (key, value) of entries under section as WriteString does,
  // with one replacement of the file for all of them.
  void WriteStrings(const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& entries);

 private:
  std::string fileName_;
};
