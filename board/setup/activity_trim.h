// Trimming the door's activity log VELQUIN.DAT to its newest records, for a
// sysop's cron job: the log grows by a record for every call, packet and
// reply, and the door never shortens it. The trim holds the log's lock
// LOG.$$$ as the door holds it (an exclusive create the trim owns; a live
// holder waited for through the waiter, one left by a call that ended taken
// over), writes the kept records to a new file and renames it over the
// log, so a node that views or appends next finds whole records.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "board/config/board_config.h"
#include "board/jam/jam_file.h"

namespace board {

// How long the trim waits for a call that holds the log's lock.
inline constexpr uint32_t kActivityLockWaitMs = 30000;

// What to keep: the newest `keep` records, or those written in the last
// `days` days (today counts as one of them: --days 1 keeps today's).
struct ActivityTrim {
  bool byDays = false;
  uint32_t count = 0;  // records (byDays false) or days (byDays true)
  uint32_t lockWaitMs = kActivityLockWaitMs;  // how long a call's hold is waited for
};

struct ActivityTrimResult {
  uint32_t before = 0;     // whole records there were
  uint32_t kept = 0;
  uint32_t cutShort = 0;   // bytes of a record cut short at the end, dropped
  bool logExists = false;  // false: there was no log to trim
};

// Trims config's activity log; now is the clock the days are counted by.
// The log keeps its mode and, where root trims, its owner.
[[nodiscard]] jam::Status TrimActivityLog(const BoardConfig& config, const ActivityTrim& trim,
                                          std::time_t now, ActivityTrimResult& result);

}  // namespace board
