/*
 * Takes and drops a one-byte fcntl lock, polling rather than blocking so that the wait can time
 * out. fd_ is borrowed from the caller's File, which has to stay open until Release.
 */
#include "board/jam/jam_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/wait/outside_news.h"
#include "board/wait/waiter.h"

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
  constexpr uint32_t kPauseMs = 5;
  int failure = 0;
  bool taken = RetryUntil(
      [&] {
        if (SetLock(headerFile.Descriptor(), F_WRLCK)) return true;
        // Another process holds the byte, or a signal came in: both are worth another try.
        if (errno == EACCES || errno == EAGAIN || errno == EINTR) return false;
        failure = errno;
        return true;  // an error no wait mends
      },
      kPauseMs, static_cast<uint32_t>(timeout.count()),
      "Waiting for another program to finish writing to the message base ...");
  // Checked before taken, because a hard error also ends the wait with true and would otherwise
  // pass for a lock.
  if (failure != 0)
    return Status::Error(headerFile.Path() + ": cannot lock: " + std::strerror(failure));
  if (!taken) return Status::Error(headerFile.Path() + ": base is locked by another program");
  fd_ = headerFile.Descriptor();
  NoteOutsideNews();  // what the base's last writer did before letting go is seen from now on
  return {};
}

void Lock::Release() {
  if (fd_ >= 0) SetLock(fd_, F_UNLCK);
  fd_ = -1;
}

}  // namespace board::jam
