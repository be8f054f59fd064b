/*
 * Moves whole files between disk and a string with raw POSIX calls. The first failure is kept as
 * an errno number, which stays 0 on success and decides the result at the end. Both directions
 * repeat a read or write that a signal interrupted, and close the descriptor once the open has
 * succeeded.
 */
#include "board/dos/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace board {

std::string SystemError(const std::string& path, const std::string& what, int errorNumber) {
  return path + ": " + what + ": " + std::strerror(errorNumber);
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error, int& errorNumber) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  errorNumber = fd < 0 ? errno : 0;
  char chunk[16384];
  while (fd >= 0) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) errorNumber = errno;  // EISDIR for a directory
    if (got <= 0) break;
    bytes.append(chunk, static_cast<size_t>(got));
  }
  if (fd >= 0) ::close(fd);
  if (errorNumber == 0) return true;
  // A read that fails midway leaves no partial content: bytes is empty on every false return.
  bytes.clear();
  error = SystemError(path, "cannot be read", errorNumber);
  return false;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  int errorNumber = 0;
  return ReadWholeFile(path, bytes, error, errorNumber);
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  int errorNumber = fd < 0 ? errno : 0;
  for (size_t written = 0; fd >= 0 && written < bytes.size();) {
    const ssize_t step = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) {
      // A write that takes nothing sets no errno, so it is reported as a full disk instead of
      // being tried forever.
      errorNumber = step < 0 ? errno : ENOSPC;
      break;
    }
    written += static_cast<size_t>(step);
  }
  // close can report a delayed write error, so its result counts, but it never replaces an earlier
  // failure.
  if (fd >= 0 && ::close(fd) != 0 && errorNumber == 0) errorNumber = errno;
  if (errorNumber == 0) return true;
  error = SystemError(path, "cannot be written", errorNumber);
  return false;
}

}  // namespace board
