// Which areas a caller may see, and which go into the next packet.
//
// An area is listable when it exists, the caller may read it and it is not
// a netmail area; it is selected when, besides, its bit in combinedBoards
// is set. Every screen, the summary, the packet builder and the commit use
// these.
#pragma once

#include <cstdint>

#include "host/records.h"

// Reads area into record and tells whether it is listable.
bool ReadListableArea(int area, AreaRecord& record);

// The area's bit in combinedBoards; false for an area outside the set.
bool IsAreaBitSet(int area);
// Sets or clears the bit; an area outside the set changes nothing.
void SetAreaBit(int area, bool selected);
// The lowest area above `after` whose bit is set; 0 when there is none.
int NextAreaBit(int after);

// Tells whether area is selected, and then reads it into record (an area
// whose bit is clear is not read).
bool ReadSelectedArea(int area, AreaRecord& record);

// Listable areas among 1 to 8192.
uint16_t CountListableAreas();
