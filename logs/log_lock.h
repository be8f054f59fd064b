// The lock file LOG.$$$ in the module directory, held while a node writes
// or reads the activity log.
#pragma once

#include <cstdint>

#include "host/activity_record.h"
#include "logs/module_lock.h"

class LogLock : public ModuleLock {
 public:
  explicit LogLock(uint32_t stepMs) : ModuleLock(kActivityLockFile, "the activity log", stepMs) {}
};
