// One record of the activity log VELQUIN.DAT: 88 bytes, appended in time
// order. The door appends and shows them; the board's `activity trim`
// rewrites the file with its newest records. Both hold the lock file
// LOG.$$$ of the module directory while they read or write it.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct ActivityRecord {
  char name[37];        // 0  the caller's name, zero-ended
  uint8_t hostTime[3];  // 37 hour, minute, second as the host gave them, cut at a zero byte
  uint8_t hostDate[3];  // 40 day, month, year - 1900, cut the same way
  uint8_t hour;         // 43 the local clock when written
  uint8_t minute;       // 44
  uint8_t day;          // 45 1-31
  uint8_t month;        // 46 1-12
  uint8_t year;         // 47 year - 1900
  uint8_t kind;         // 48 ActivityKind
  uint16_t value;       // 49
  char text[37];        // 51 zero-ended; the addressee of a reply
};
#pragma pack(pop)

static_assert(sizeof(ActivityRecord) == 88);
static_assert(offsetof(ActivityRecord, hostTime) == 37);
static_assert(offsetof(ActivityRecord, hostDate) == 40);
static_assert(offsetof(ActivityRecord, hour) == 43);
static_assert(offsetof(ActivityRecord, year) == 47);
static_assert(offsetof(ActivityRecord, kind) == 48);
static_assert(offsetof(ActivityRecord, value) == 49);
static_assert(offsetof(ActivityRecord, text) == 51);

inline constexpr const char* kActivityLogFile = "VELQUIN.DAT";
inline constexpr const char* kActivityLockFile = "LOG.$$$";
