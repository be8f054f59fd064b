// The lock on a range of a file of fixed records (the user file, the areas
// offered to each caller): an fcntl lock, held for one read or write.
#pragma once

#include <sys/types.h>

namespace board {

// Takes an fcntl lock of type (F_RDLCK or F_WRLCK) on length bytes from
// start (0: to the end of the file, however far it grows). A lock another
// process holds is tried again through the current waiter, never waited for
// in the kernel, so a record held by a stopped process never holds a call
// past its hang-up; after 30 seconds it gives up. False when the lock was
// not taken (errno tells why when the system refused it).
bool LockRecords(int fd, short type, off_t start, off_t length);

}  // namespace board
