/*
 * Each check asks the file system afresh, through stat to follow links or lstat not to, and a
 * failed lookup gives false.
 */
#include "board/dos/file_kinds.h"

#include <sys/stat.h>
#include <unistd.h>

namespace board {

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsDirectoryItself(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsFileOrLinkToOne(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsReadableFile(const std::string& path) {
  // access judges by the process's real user id, not its effective one.
  return IsFileOrLinkToOne(path) && ::access(path.c_str(), R_OK) == 0;
}

// Not the negation of IsReadableFile: for a missing path or a directory both give false.
bool IsUnreadableFile(const std::string& path) {
  return IsFileOrLinkToOne(path) && ::access(path.c_str(), R_OK) != 0;
}

}  // namespace board
