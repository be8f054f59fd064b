// The JAM write lock: an exclusive POSIX record lock on the first byte of an
// area's .jhr file, the byte every JAM program on this system locks before
// it changes a base. Readers take no lock.
//
// The lock belongs to the process (fcntl semantics): closing any descriptor
// of the .jhr file in this process drops it, so a writer keeps using the one
// File it locked through.
#pragma once

#include <chrono>

#include "board/jam/jam_file.h"

namespace board::jam {

inline constexpr std::chrono::milliseconds kLockTimeout{30000};

// What a change leaves of the lock it took: let go at once, or kept, with
// what the change learnt under it, for the holder's next change of the
// same file, until the holder lets go. A holder lets go before anything
// of its own may wait (a lock another holds, the caller, a slow line), so
// that no one waits on it for longer than its changes take.
enum class LockAfter { kLetGo, kKeep };

class Lock {
 public:
  Lock() = default;
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  // Takes the lock on headerFile (open for writing), retrying with a short
  // sleep while another holds it; an error after timeout.
  Status Acquire(const File& headerFile, std::chrono::milliseconds timeout = kLockTimeout);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace board::jam
