#pragma once
// File names cross between Qt and the system calls as bytes in the file
// system's encoding, not as byte texts: a folder named "työkalut ä" must reach
// open() as the bytes it has on the disk.

#include <QString>
#include <string>

// The bytes the system calls take for a name Qt gives.
std::string FileNameFromQString(const QString& name);
// The name Qt shows for the bytes of a file name.
QString FileNameToQString(const std::string& name);
// A file name as a byte text for messages (one byte a character, Latin-1;
// characters beyond Latin-1 become '?').
std::string FileNameAsText(const std::string& name);
