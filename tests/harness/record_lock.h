// Whether a file's first byte, the byte JAM programs and the board's shared
// files lock, is write-locked, as another process (another node) finds it:
// a look from the holder's own process would see its own lock as free, and
// closing the file there would drop it.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace harness {

inline bool LockedForAnotherProcess(const std::string& path) {
  pid_t child = fork();
  if (child == 0) {
    int fd = open(path.c_str(), O_RDWR);
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_len = 1;
    _exit(fd >= 0 && fcntl(fd, F_GETLK, &region) == 0 && region.l_type != F_UNLCK ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace harness
