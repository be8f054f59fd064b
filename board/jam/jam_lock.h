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
