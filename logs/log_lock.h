// The lock file LOG.$$$ in the module directory, held while a node writes
// or reads the activity log. Its existence alone is the lock.
#pragma once

#include <cstdint>

// How long a lock may stand before it is taken to be left behind by a node
// that stopped, and taken over.
inline constexpr uint32_t kStaleLockMs = 30000;

class LogLock {
 public:
  // Takes the lock, trying again every stepMs while another node holds it.
  // A lock that stands for kStaleLockMs of tries is deleted and taken. When
  // the lock cannot be made at all (the directory refuses new files), the
  // lock is not held.
  explicit LogLock(uint32_t stepMs);
  ~LogLock();  // releases the lock when held
  LogLock(const LogLock&) = delete;
  LogLock& operator=(const LogLock&) = delete;

  bool Held() const { return held_; }

 private:
  char path_[96];
  bool held_ = false;
};
