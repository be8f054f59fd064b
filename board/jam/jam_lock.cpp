#include "board/jam/jam_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace board::jam {
namespace {

bool SetLock(int fd, short type) {
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = 0;
  region.l_len = 1;
  return ::fcntl(fd, F_SETLK, &region) == 0;
}

}  // namespace

Lock::~Lock() { Release(); }

Status Lock::Acquire(const File& headerFile, std::chrono::milliseconds timeout) {
  Release();
  constexpr std::chrono::milliseconds kPause{5};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (SetLock(headerFile.Descriptor(), F_WRLCK)) {
      fd_ = headerFile.Descriptor();
      return {};
    }
    if (errno != EACCES && errno != EAGAIN && errno != EINTR)
      return Status::Error(headerFile.Path() + ": cannot lock: " + std::strerror(errno));
    if (std::chrono::steady_clock::now() >= deadline)
      return Status::Error(headerFile.Path() + ": base is locked by another program");
    std::this_thread::sleep_for(kPause);
  }
}

void Lock::Release() {
  if (fd_ >= 0) SetLock(fd_, F_UNLCK);
  fd_ = -1;
}

}  // namespace board::jam
