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
// without the lock. A holder that lets go between a refused create and
// the look for its file, right after it, is the only other way to see no
// file: that passes at the next try, so a few tries tell the two apart.
inline constexpr uint32_t kLockRefusedMs = 2000;
// A wait for another node this long tells the caller what he waits for.
inline constexpr uint32_t kLockNoticeMs = 3000;
// How long a call with no time left (one that is ending) still waits for
// another node before it goes on without the lock.
inline constexpr uint32_t kLockLastWaitMs = 2000;
// How often a lock another node holds is tried again: the shortest pause
// the host gives, so that a node waits hardly longer than the holder keeps
// it. The packet numbers' lock is held for about a tenth of a millisecond,
// and nodes building packets at once on many cores queue on it: a waiter
// that finds it held waits a whole step for what is gone long before.
inline constexpr uint32_t kLockStepMs = 1;
// While the lock stands a waiting node looks only whether it still does,
// and tries to make it this often: a holder that stopped meanwhile (its
// file left behind) is taken over within this time.
inline constexpr uint32_t kLockTakeOverMs = 50;

class ModuleLock {
 public:
  // Takes the lock file name (such as "LOG.$$$"), trying again every stepMs
  // while another node holds it; guarded names what it guards for the
  // caller ("the activity log"), who is told after kLockNoticeMs. Every
  // pause is the host's, so the caller's hang-up or the end of his time
  // ends the wait with the call. The lock is not held when it cannot be
  // made at all (no lock stands, yet none can be made for kLockRefusedMs of
  // tries), or when the call has no time left and another node still holds
  // it after kLockLastWaitMs.
  ModuleLock(const char* name, const char* guarded, uint32_t stepMs);
  ~ModuleLock();  // releases the lock when held
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;

  bool Held() const { return held_; }

 private:
  std::string path_;
  bool held_ = false;
};
