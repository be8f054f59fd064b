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

bool NodeLock::Take(const BoardConfig& config, int node, std::string& error) {
  std::string path = NodeLockPath(config, node);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = path + ": cannot make the node's lock file (" + std::strerror(errno) + ")";
    return false;
  }
  if (!LockWholeFile(fd)) {
    ::close(fd);
    error = "node " + std::to_string(node) + " is in use by another call (" + path + " is locked)";
    return false;
  }
  fd_ = fd;
  return true;
}

NodeLock::~NodeLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace board
