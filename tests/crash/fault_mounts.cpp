/*
 * Produces disk faults through Linux mounts and a filler file. PrivateMounts has to succeed before
 * the first Mount is made, so that nothing spreads to other processes. Failures are reported as
 * text built from errno, and a Mount detaches only what directory_ names.
 */
#include "tests/crash/fault_mounts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace crash {

bool PrivateMounts(std::string& error) {
  // A new namespace inherits shared propagation from the old one, so without the recursive
  // MS_PRIVATE later mounts could still spread back.
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    error = std::string("no mount namespace of its own: ") + std::strerror(errno);
    return false;
  }
  return true;
}

Mount Mount::Tmpfs(const std::string& directory, uint64_t bytes) {
  Mount made;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("velquin-trial", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
    made.error_ = "tmpfs on " + directory + ": " + std::strerror(errno);
  else
    made.directory_ = directory;
  return made;
}

Mount Mount::ReadOnly(const std::string& directory) {
  Mount made;
  if (mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    made.error_ = "bind mount of " + directory + ": " + std::strerror(errno);
    return made;
  }
  // Set before the remount, so the destructor takes the bind mount away even if making it
  // read-only fails.
  made.directory_ = directory;
  // A plain bind ignores MS_RDONLY; it takes this second call.
  if (mount(nullptr, directory.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    made.error_ = "read-only " + directory + ": " + std::strerror(errno);
  return made;
}

Mount::~Mount() {
  if (!directory_.empty()) umount2(directory_.c_str(), MNT_DETACH);
}

std::string FillDisk(const std::string& directory, uint64_t roomBytes, std::string& error) {
  struct statvfs disk {};
  if (statvfs(directory.c_str(), &disk) != 0) {
    error = directory + ": " + std::strerror(errno);
    return "";
  }
  const uint64_t free = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
  // The name is appended as is, so directory must end in a slash.
  const std::string path = directory + "FILLER";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return "";
  }
  // Written, not made sparse: a hole takes no room.
  std::vector<char> block(64 * 1024, 'F');
  // With 100 KB free and 8 KB to leave, 92 KB is written: 64 KB, then 28 KB.
  uint64_t left = free > roomBytes ? free - roomBytes : 0;
  while (left > 0) {
    ssize_t wrote = write(fd, block.data(), std::min<uint64_t>(left, block.size()));
    if (wrote <= 0) break;
    left -= static_cast<uint64_t>(wrote);
  }
  close(fd);
  return path;
}

}  // namespace crash
