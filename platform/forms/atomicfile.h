#pragma once
// Whole-file reads, and replacing a file's content so that a crash at any
// moment leaves either the old or the new file. File names are bytes in the
// file system's encoding.

#include <optional>
#include <string>

// The file's bytes; empty when it does not exist, none when it exists but
// cannot be read.
std::optional<std::string> ReadFileBytes(const std::string& fileName);

// Replaces the content of fileName by data; false when it cannot. A symbolic
// link keeps pointing where it did: its final target gets the content. The
// data goes to a temporary file "<target>.tmp-XXXXXX" beside the target, which
// is renamed over it. An existing target keeps its mode (and its owner where
// the caller may set it); a new one gets 0666 less the umask. A target that
// the caller may not write, or that has no write permission at all (also for
// root), is refused and stays as it is. Temporary files of this pattern that
// a killed writer of the same user left are removed.
bool ReplaceFileAtomically(const std::string& fileName, const std::string& data);
