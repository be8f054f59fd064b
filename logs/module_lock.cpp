#include "logs/module_lock.h"

#include "door/module_path.h"
#include "host/door_file.h"
#include "host/host.h"

namespace {

bool LockExists(const char* path) {
  DirectorySearch search(path);
  return search.Found();
}

}  // namespace

ModuleLock::ModuleLock(const char* name, uint32_t stepMs) : path_(ModulePath(name)) {
  uint32_t refused = 0;  // while no lock stands and none can be made
  for (;;) {
    int handle = HostFileOpen(path_.c_str(), kFileCreateExclusive);
    if (handle >= 0) {
      HostFileClose(handle);
      held_ = true;
      return;
    }
    HostDelay(stepMs);
    if (!LockExists(path_.c_str())) {
      // Either its holder has just let go, or the directory takes no new
      // file; only the second lasts, and then the lock is not to be had.
      refused += stepMs;
      if (refused >= kLockRefusedMs) return;
      continue;
    }
    refused = 0;  // a live node holds it for a moment
  }
}

ModuleLock::~ModuleLock() {
  if (held_) HostFileDelete(path_.c_str());
}
