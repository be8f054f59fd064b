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
void WriteActivity(uint8_t kind, uint16_t value, const char* text);

// "View Velquin Logfile".
void ActivityViewer();
