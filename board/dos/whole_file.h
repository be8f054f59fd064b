// A file read whole, and what the board says when it cannot be: the file's
// name and the system's reason ("No such file or directory", "Is a
// directory", "Permission denied"), so that the sysop knows what to mend.
#pragma once

#include <string>

namespace board {

// "path: what: the system's reason" for errorNumber (an errno).
std::string SystemError(const std::string& path, const std::string& what, int errorNumber);

// Reads the file at path whole into bytes. False with error set to
// "path: cannot be read: reason", and errorNumber to the errno, when it
// cannot be opened or read to its end (a directory cannot).
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error, int& errorNumber);
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

// Writes bytes as the whole file at path (made under the umask, or emptied
// first). False with error "path: cannot be written: reason".
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace board
