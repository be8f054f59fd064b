// The lock file LOG.$$$ in the module directory, held while a node writes
// or reads the activity log. Its existence alone is the lock.
//
// The board owns the file for the call that made it: one left by a node
// that stopped (killed while it held the lock) is taken over by the next
// create at once, and one of a live node is waited for as long as it stands.
#pragma once

#include <cstdint>

// How long a directory that takes no new file is tried before the log goes
// without its lock.
inline constexpr uint32_t kLockRefusedMs = 30000;

class LogLock {
 public:
  // Takes the lock, trying again every stepMs while another node holds it.
  // When the lock cannot be made at all (no lock stands, yet none can be
  // made for kLockRefusedMs of tries), the lock is not held.
  explicit LogLock(uint32_t stepMs);
  ~LogLock();  // releases the lock when held
  LogLock(const LogLock&) = delete;
  LogLock& operator=(const LogLock&) = delete;

  bool Held() const { return held_; }

 private:
  char path_[96];
  bool held_ = false;
};
