// The shared activity log VELQUIN.DAT, and its viewer.
#pragma once

#include <cstdint>

enum ActivityKind : uint8_t {
  kActivityCallStart = 0,
  kActivityPacket = 1,
  kActivityReply = 2,
  kActivityAreaDropped = 3,
  kActivityAreaAdded = 4,
};

// Appends one record under the LOG.$$$ lock; text at most 36 characters.
// While a HeldActivityLog stands, the record goes through the lock and the
// log it holds.
void WriteActivity(uint8_t kind, uint16_t value, const char* text);

// For a run of records (the posts of a reply file): the lock is taken and
// the log opened at the first record, and both kept until the run ends,
// instead of once a record. Each record is still appended whole at once,
// in order, so other nodes read every record written so far once they
// have the lock. Let go before the caller is asked anything
// (ReleaseHeldActivityLog), so no node waits on a caller who reads.
class HeldActivityLog {
 public:
  HeldActivityLog();
  ~HeldActivityLog();
  HeldActivityLog(const HeldActivityLog&) = delete;
  HeldActivityLog& operator=(const HeldActivityLog&) = delete;
};

// Closes the held log and lets its lock go; the records after it take the
// lock one at a time again.
void ReleaseHeldActivityLog();

// "View Velquin Logfile".
void ActivityViewer();
