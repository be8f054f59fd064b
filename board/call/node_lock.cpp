/*
 * Gives a call sole use of a node by locking a file named for it, NODE5.LCK for node 5. Both ways
 * of taking a node go through TakeNode, which sets fd_ only once the lock is held; the destructor
 * closes that descriptor and the lock goes with it.
 */
#include "board/call/node_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/dos/file_runtime.h"

namespace board {

std::string NodeLockPath(const BoardConfig& config, int node) {
  return config.systemDirectory + "NODE" + std::to_string(node) + ".LCK";
}

namespace {

enum class Taken { kYes, kInUse, kFailed };

Taken TakeNode(const BoardConfig& config, int node, int& fd, std::string& error) {
  std::string path = NodeLockPath(config, node);
  // O_CLOEXEC keeps the descriptor out of programs the board starts, which could otherwise hold
  // the lock after the board has ended.
  int opened = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (opened < 0) {
    error = path + ": cannot make the node's lock file (" + std::strerror(errno) + ")";
    return Taken::kFailed;
  }
  if (!LockWholeFile(opened)) {
    ::close(opened);
    error = "node " + std::to_string(node) + " is in use by another call (" + path + " is locked)";
    return Taken::kInUse;
  }
  fd = opened;
  return Taken::kYes;
}

}  // namespace

bool NodeLock::Take(const BoardConfig& config, int node, std::string& error) {
  return TakeNode(config, node, fd_, error) == Taken::kYes;
}

bool NodeLock::TakeFirstFree(const BoardConfig& config, int& node, std::string& error) {
  for (int tried = 1; tried <= kMostNodes; ++tried) {
    Taken taken = TakeNode(config, tried, fd_, error);
    // Only a node in use moves the search on; a lock file that cannot be made ends it.
    if (taken == Taken::kFailed) return false;
    if (taken == Taken::kYes) {
      node = tried;
      return true;
    }
  }
  error = "every node from 1 to " + std::to_string(kMostNodes) + " is in use by another call";
  return false;
}

NodeLock::~NodeLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace board
