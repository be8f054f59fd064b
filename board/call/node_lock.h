// One call per node: the board holds a lock on the node for the whole call,
// so a second call on a node in use is refused before it touches anything.
//
// The lock is an open-file-description lock on NODE<n>.LCK in the system
// directory (shared by every node, and no file of the node itself). The
// file stays; only the lock on it says the node is in use, so a call that
// was killed leaves the node free.
#pragma once

#include <string>

#include "board/config/board_config.h"

namespace board {

class NodeLock {
 public:
  NodeLock() = default;
  ~NodeLock();  // lets go of the node
  NodeLock(const NodeLock&) = delete;
  NodeLock& operator=(const NodeLock&) = delete;

  // Takes the node for this call; false with one line in error when another
  // call holds it or the lock file cannot be made.
  bool Take(const BoardConfig& config, int node, std::string& error);
  // Takes the first node from 1 to kMostNodes that no other call holds and
  // sets node to it; false with one line in error when every one is in use
  // or a lock file cannot be made.
  bool TakeFirstFree(const BoardConfig& config, int& node, std::string& error);

 private:
  int fd_ = -1;
};

// The highest node number a call may have (as --node takes it).
inline constexpr int kMostNodes = 255;

// "NODE<n>.LCK" in the system directory.
std::string NodeLockPath(const BoardConfig& config, int node);

}  // namespace board
