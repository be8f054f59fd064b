// A lock file in the module directory, shared by every node: while it
// exists one node holds what it guards. Its existence alone is the lock.
//
// The board owns the file for the call that made it: one left by a node
// that stopped (killed while it held the lock) is taken over by the next
// create at once, and one of a live node is waited for as long as it stands.
#pragma once

#include <cstdint>
#include <string>

// How long a directory that takes no new file is tried before going on
// without the lock.
inline constexpr uint32_t kLockRefusedMs = 30000;

class ModuleLock {
 public:
  // Takes the lock file name (such as "LOG.$$$"), trying again every stepMs
  // while another node holds it. When the lock cannot be made at all (no
  // lock stands, yet none can be made for kLockRefusedMs of tries), the
  // lock is not held.
  ModuleLock(const char* name, uint32_t stepMs);
  ~ModuleLock();  // releases the lock when held
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;

  bool Held() const { return held_; }

 private:
  std::string path_;
  bool held_ = false;
};
