// DoorState: the call-wide settings and buffers of the door.
//
// One instance lives from the entry to its return; StartDoorState() sets every
// field to its built-in start value at each entry, so nothing of an earlier
// call survives except what was written to files.
#pragma once

#include <array>
#include <cstdint>

#include "host/services.h"

inline constexpr int kHighestArea = 8192;
inline constexpr const char* kVersionText = "0.9\xe1";

enum class Archiver : int16_t { kZip = 0, kArj = 1, kLzh = 2 };

struct DoorState {
  char iniBase[60];
  uint8_t plainMode;            // 1: no ANSI, plain lines and hot keys
  int16_t limitTotal;           // most messages in one packet
  int16_t limitPerArea;         // most messages from one area
  char limitTotalText[5];
  char limitPerAreaText[5];
  Archiver archiver;
  char packCommand[3][80];
  char unpackCommand[3][80];
  char versionText[5];
  HandlerSaveArea keyHandlerSave;
  HandlerSaveArea endHandlerSave;
  char workText[256];
  char workText2[256];

  // The packet under way.
  uint16_t selectedAreaCount;   // set by every ShowSelectionSummary
  uint16_t packetCount;         // messages put into the packet
  uint16_t downloadsBefore;     // downloadCount just before the transfer
  // New last-read values of the packet, by area number; entry 0 unused.
  std::array<uint32_t, kHighestArea + 1> pendingLastRead;

  // The activity log's lock was not to be had in this call (its directory
  // takes no file, or the call ends while another node holds it): later
  // records are not written, so no later one waits for it again.
  bool activityLogClosed;
};

DoorState& Door();

// Sets every field to its start value (the limits 400 and 200, ZIP, the
// command table, the version text).
void StartDoorState();

// Writes limitTotal and limitPerArea into their texts ("%d").
void WriteLimitTexts();

// Copies the six packing and unpacking commands into packCommand and
// unpackCommand (start-up step 8).
void CopyCommandTable();
