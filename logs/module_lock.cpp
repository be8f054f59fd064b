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

ModuleLock::ModuleLock(const char* name, const char* guarded, uint32_t stepMs)
    : path_(ModulePath(name)) {
  uint32_t refused = 0;  // while no lock stands and none can be made
  uint32_t held = 0;     // while another node holds it
  bool told = false;
  for (;;) {
    int handle = HostFileOpen(path_.c_str(), kFileCreateExclusive);
    if (handle >= 0) {
      HostFileClose(handle);
      held_ = true;
      return;
    }
    if (held >= kLockLastWaitMs && HostTimeLeft() == 0) return;
    if (!told && held >= kLockNoticeMs) {
      HostPrintf("\n\x07Waiting for another node to finish with %s (%s) ...\n", guarded, name);
      told = true;
    }
    HostDelay(stepMs);
    if (!LockExists(path_.c_str())) {
      // Either its holder has just let go, or the directory takes no new
      // file; only the second lasts, and then the lock is not to be had.
      refused += stepMs;
      if (refused >= kLockRefusedMs) return;
      continue;
    }
    refused = 0;  // a live node holds it
    held += stepMs;
  }
}

ModuleLock::~ModuleLock() {
  if (held_) HostFileDelete(path_.c_str());
}
