// The packet's two small text files: DOOR.ID, which tells the caller's
// reader who made the packet and which control messages it understands,
// and CONTROL.DAT, which names the board, the caller and the conferences.
#pragma once

#include <cstdint>

#include "host/door_file.h"
#include "qwk/packet_name.h"

inline constexpr const char* kDoorIdFile = "DOOR.ID";
inline constexpr const char* kControlFile = "CONTROL.DAT";

// Writes DOOR.ID in the current directory.
void WriteDoorId();

// Reads AllAreas: true when every listable area goes into CONTROL.DAT.
bool ReadListAll();

// Creates CONTROL.DAT and writes its head: board, place, phone, sysop, the
// packet's number, the date and time of the build, the caller and the
// number of conferences listed (listed - 1). False when it cannot be made.
bool WriteControlHead(DoorFile& control, const PacketName& packet, bool listAll);

// The two lines of one listed area: its number and its tag.
void WriteControlArea(DoorFile& control, int area, const char* qwkTag);

// The names of the screens that may travel with the packet; closes the file.
void WriteControlTail(DoorFile& control);
