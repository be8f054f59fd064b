#include "board/users/record_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>

#include "board/wait/outside_news.h"
#include "board/wait/waiter.h"

namespace board {

namespace {

// A record lock is held for a moment (one read or write); one held longer
// than kLockMostMs belongs to a process that has stopped.
constexpr uint32_t kLockStepMs = 5;
constexpr uint32_t kLockMostMs = 30000;

}  // namespace

bool LockRecords(int fd, short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  bool failed = false;
  bool taken = RetryUntil(
      [&] {
        if (::fcntl(fd, F_SETLK, &lock) == 0) return true;
        failed = errno != EACCES && errno != EAGAIN && errno != EINTR;
        return failed;
      },
      kLockStepMs, kLockMostMs, "Waiting for another node to finish with the user file ...");
  if (taken && !failed) NoteOutsideNews();  // the records' last writer is seen from now on
  return taken && !failed;
}

}  // namespace board
