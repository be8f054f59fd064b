// Catching a node in the act of holding a lock: a thread of its own looks,
// as fast as it can, whether the lock is held, and stops the node (board
// and children) the moment it is. A node that has let go of the lock by the
// time it stands still is let go on, and the watch goes on.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "tests/crash/stopped_node.h"

namespace crash {

// Whether the lock file at path is owned by a live call: the board holds a
// write lock on every lock file its calls create, for as long as they own it.
bool LockFileHeld(const std::string& path);
// Whether pid holds the JAM write lock of the base at stem (the first byte
// of its .jhr file).
bool BaseLockedBy(const std::string& stem, pid_t pid);

class LockCatcher {
 public:
  // held(pid) says whether the lock is held now; the watch starts unarmed.
  explicit LockCatcher(std::function<bool(pid_t)> held) : held_(std::move(held)) {}
  ~LockCatcher() { Disarm(); }
  LockCatcher(const LockCatcher&) = delete;
  LockCatcher& operator=(const LockCatcher&) = delete;

  // Watches pid from now on, until it is caught or Disarm.
  void Arm(pid_t pid);
  void Disarm();
  bool Caught() const { return caught_; }
  // The caught node, stopped until it is told to go on.
  StoppedNode& Node() { return node_; }

 private:
  void Watch(pid_t pid);

  std::function<bool(pid_t)> held_;
  std::thread thread_;
  std::atomic<bool> armed_{false};
  std::atomic<bool> caught_{false};
  StoppedNode node_;
};

}  // namespace crash
