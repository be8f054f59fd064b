#include "tests/crash/lock_catcher.h"

#include <fcntl.h>
#include <unistd.h>

namespace crash {

bool LockFileHeld(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  bool held = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  close(fd);
  return held;
}

bool BaseLockedBy(const std::string& stem, pid_t pid) {
  // This program holds no lock of its own on a base while it watches, so
  // closing its descriptor drops nothing.
  int fd = open((stem + ".jhr").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 1;
  bool held = fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid == pid;
  close(fd);
  return held;
}

void LockCatcher::Arm(pid_t pid) {
  Disarm();
  armed_ = true;
  thread_ = std::thread([this, pid] { Watch(pid); });
}

void LockCatcher::Disarm() {
  armed_ = false;
  if (thread_.joinable()) thread_.join();
}

void LockCatcher::Watch(pid_t pid) {
  while (armed_ && !caught_) {
    if (!held_(pid)) continue;
    if (node_.Stop(pid) && held_(pid)) {
      caught_ = true;
      return;
    }
    node_.GoOn();  // it let go in the instant before it stood still
  }
}

}  // namespace crash
