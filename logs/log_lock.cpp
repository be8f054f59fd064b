#include "logs/log_lock.h"

#include <cstdio>
#include <cstring>

#include "host/door_file.h"
#include "host/host.h"

namespace {

bool LockExists(const char* path) {
  DirectorySearch search(path);
  return search.Found();
}


}  // namespace

LogLock::LogLock(uint32_t stepMs) {
  const HostConfig& config = BoardConfig();
  std::snprintf(path_, sizeof path_, "%.*sLOG.$$$",
                static_cast<int>(strnlen(config.moduleDirectory, sizeof config.moduleDirectory)),
                config.moduleDirectory);
  uint32_t waited = 0;   // while a lock stands
  uint32_t refused = 0;  // while no lock stands and none can be made
  for (;;) {
    int handle = HostFileOpen(path_, kFileCreateExclusive);
    if (handle >= 0) {
      HostFileClose(handle);
      held_ = true;
      return;
    }
    HostDelay(stepMs);
    if (!LockExists(path_)) {
      // Either its holder has just let go, or the directory takes no new
      // file; only the second lasts, and then the lock is not to be had.
      refused += stepMs;
      if (refused >= kStaleLockMs) return;
      continue;
    }
    refused = 0;
    waited += stepMs;
    if (waited >= kStaleLockMs) {
      // Left behind by a node that stopped: delete it and take it. Another
      // node may take it first; then this one waits again.
      HostFileDelete(path_);
      waited = 0;
    }
  }
}

LogLock::~LogLock() {
  if (held_) HostFileDelete(path_);
}
