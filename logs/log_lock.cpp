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

// Tries in a row that found no lock standing and still could not make one.
constexpr int kRefusedTries = 3;

}  // namespace

LogLock::LogLock(uint32_t stepMs) {
  const HostConfig& config = BoardConfig();
  std::snprintf(path_, sizeof path_, "%.*sLOG.$$$",
                static_cast<int>(strnlen(config.moduleDirectory, sizeof config.moduleDirectory)),
                config.moduleDirectory);
  uint32_t waited = 0;
  int refused = 0;
  for (;;) {
    int handle = HostFileOpen(path_, kFileCreateExclusive);
    if (handle >= 0) {
      HostFileClose(handle);
      held_ = true;
      return;
    }
    if (!LockExists(path_)) {
      // Nobody holds it and it cannot be made: the lock is not to be had.
      if (++refused >= kRefusedTries) return;
      continue;
    }
    refused = 0;
    HostDelay(stepMs);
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
