// The packet's small text files: DOOR.ID, which tells the caller's reader
// who made the packet and which control messages it understands,
// CONTROL.DAT, which names the board, the caller and the conferences, and
// (with the QWKE key) TOREADER.EXT, which tells the reader how each
// conference may be used.
#pragma once

#include <cstdint>

#include "host/door_file.h"
#include "host/records.h"
#include "qwk/packet_name.h"

inline constexpr const char* kDoorIdFile = "DOOR.ID";
inline constexpr const char* kControlFile = "CONTROL.DAT";
inline constexpr const char* kToReaderFile = "TOREADER.EXT";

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

// The TOREADER.EXT line of one listed area: "AREA <number> <flags>", the
// flags being "a" for a selected area, "P" (private only) or "O" (public
// only) from the area's messageKind, and "E" for a network area. An area
// without any of these flags gets no line.
void WriteAreaFlags(DoorFile& toReader, int area, const AreaRecord& record, bool selected);

// The names of the screens that may travel with the packet; closes the file.
void WriteControlTail(DoorFile& control);
