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
  // While another node holds the lock mostly its existence is looked at: a
  // create, refused, would hold up the directory the holder works in. One
  // create every kLockTakeOverMs still takes over the lock of a holder that
  // stopped meanwhile.
  bool create = true;
  uint32_t sinceCreate = 0;
  for (;;) {
    if (create) {
      int handle = HostFileOpen(path_.c_str(), kFileCreateExclusive);
      if (handle >= 0) {
        HostFileClose(handle);
        held_ = true;
        return;
      }
    }
    bool stands = LockExists(path_.c_str());
    if (!stands && !create) {
      create = true;  // its holder let go: try at once
      continue;
    }
    if (create) sinceCreate = 0;
    create = false;
    // Looked at right after the refused create: a lock that stands is a
    // live node's; none means the directory takes no new file, or (for a
    // moment only) that its holder let go between the two looks.
    if (!stands) {
      if (refused >= kLockRefusedMs) return;
      refused += stepMs;
      HostDelay(stepMs);
      create = true;
      continue;
    }
    refused = 0;
    if (held >= kLockLastWaitMs && HostTimeLeft() == 0) return;
    if (!told && held >= kLockNoticeMs) {
      HostPrintf("\n\x07Waiting for another node to finish with %s (%s) ...\n", guarded, name);
      told = true;
    }
    HostDelay(stepMs);
    held += stepMs;
    sinceCreate += stepMs;
    create = sinceCreate >= kLockTakeOverMs;
  }
}

ModuleLock::~ModuleLock() {
  if (held_) HostFileDelete(path_.c_str());
}
